// libFuzzer target: an ECG data reply as the recorder sends it, read into its
// record and decoded in every encode mode, as the live data path does.
#include "recorder/data/EcgReplyDecoder.h"
#include "recorder/protocol/Records.h"

#include <cstddef>
#include <cstdint>

using namespace kelvor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the encode mode, gain and inversion; the rest is the record.
    const auto mode = static_cast<TDataEncodeMode>(data[0] % cEncodeModeCount);
    const ByteSpan record(data + 1, size - 1);
    const TEcgDataCmdRsp reply = TEcgDataCmdRsp::Read(record, 0);
    TEcgReplyDecoder decoder(mode);
    decoder.SetGainCode(1 + (data[0] >> 5));
    decoder.SetInvert((data[0] & 0x10) != 0);
    TDecodedBlock block;
    std::string log;
    // Twice: the second reply meets a decoder that already follows the stream.
    for (int k = 0; k < 2; ++k)
        if (decoder.Add(reply, block, &log))
            for (const auto& lead : block.Leads)
                if (static_cast<int>(lead.size()) != block.Count)
                    __builtin_trap();
    return 0;
}
