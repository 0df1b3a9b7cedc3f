#pragma once
// One scripted exchange with a communicator whose every request is answered at once by
// a caller-supplied function: the fuzz target answers with pieces of its input, the
// corpus generator with what the emulator sends. The answer is in the receive ring
// before the worker reads, and the input is closed, so a read that lacks bytes fails
// at once and every script ends without a time-out.
#include "recorder/protocol/LmxCommunicator.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace kelvor::fuzz {

inline constexpr int cScriptCount = 6;

class TScriptedCommunicator : public TLMXCommunicator {
public:
    using TBaseCommunicator::QueueMode;  // modes the public operations only allow after the connect sequence
};

// Runs script `script` (0 .. cScriptCount-1); `answer` gets each transmitted packet.
inline void RunLinkScript(int script, const std::function<Bytes(ByteSpan request)>& answer,
                          const std::function<void(std::uint32_t position, std::uint32_t count)>& onFileData = {}) {
    TScriptedCommunicator c;
    c.SetLogLevel(0);
    c.InputClosed();
    c.OnTxData = [&](TBaseCommunicator*, const std::uint8_t* d, std::size_t n) {
        const Bytes reply = answer(ByteSpan(d, n));
        if (!reply.empty()) c.RxData(reply.data(), reply.size());
    };
    if (onFileData)
        c.OnFileDataEvent = [&](TLMXCommunicator*, const std::uint8_t*, std::uint32_t pos, std::uint32_t n) { onFileData(pos, n); };
    using M = TLMXCommunicator;
    switch (script) {
    case 0: c.GetRecInfo(); break;  // connect sequence; the model read decides its steps
    case 1:
        c.GetConfiguration();
        c.GetBattery();
        c.QueueMode(M::wmGetHolterParams);
        c.GetPatientInfo();
        break;
    case 2:
        c.GetFileList();
        c.GetHolterFileList();
        break;
    case 3: c.GetFilePortion(QStringLiteral("ECG1003.BSE"), 100, 6000); break;
    case 4: c.StartEcgStream(); break;  // polls until the answers run out
    default:
        c.SetConfiguration();
        c.QueueMode(M::wmSetHolterParams);
        c.SetPatientInfo();
        c.StartHolterInv();
        c.StopHolterInv();
        c.SetRecorderOperationMode(3);
        c.PowerOffDevice();
        break;
    }
    while (!c.Idle()) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

}  // namespace kelvor::fuzz
