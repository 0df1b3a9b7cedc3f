#pragma once
// Turns ECG data replies into per-lead integer samples at absolute stream positions,
// following a restarted recorder counter and marking skipped samples as 0x7FFF.
#include "recorder/data/EcgTables.h"
#include "recorder/protocol/Records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvor {

inline constexpr std::int32_t cOutOfSignal = 0x7FFF;

struct TDecodedBlock {
    std::int64_t Position = 0;  // stream position of the first decoded sample
    int Count = 0;
    std::int64_t GapStart = 0;  // samples [GapStart, Position) were skipped by the recorder
    std::vector<std::vector<std::int32_t>> Leads;
    int HeartRate = 0;  // HeartRate & 0x7FF
    std::uint16_t Contact = 0;
};

class TEcgReplyDecoder {
public:
    static constexpr double cOneMillivolt = 204800.0;
    explicit TEcgReplyDecoder(TDataEncodeMode mode = em2Mch);
    void SetEncodeMode(TDataEncodeMode mode);  // modes without a table row keep the layout
    void SetGainCode(int code) { fGainCode = code; }
    void SetInvert(bool on) { fInvert = on; }
    void Reset();  // a new stream starts at position 0
    const TEncodeModeInfo& Layout() const { return fInfo; }
    std::int64_t NextExpected() const { return fNext; }

    // False when the reply is dropped (far ahead of the stream); `log` names why.
    bool Add(const TEcgDataCmdRsp& reply, TDecodedBlock& out, std::string* log = nullptr);

private:
    TEncodeModeInfo fInfo;
    int fGainCode = 1;
    bool fInvert = false;
    std::int64_t fOffset = 0;  // stream position of the recorder's sample 0
    std::int64_t fNext = 0;
};

}  // namespace kelvor
