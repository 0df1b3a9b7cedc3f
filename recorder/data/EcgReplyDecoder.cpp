/*
 * Converts the raw words of an ECG reply into scaled per-lead integers, using the encode-mode
 * layout. Add maps the recorder's counter onto a continuous stream position, drops replies far
 * ahead and reports any skipped range in the block.
 */
#include "recorder/data/EcgReplyDecoder.h"

#include <algorithm>
#include <cmath>

namespace kelvor {

namespace {
double gainOf(int code) {
    // Codes 0 to 6 give gains 1, 2, 3, 4, 6, 8 and 12; any other code falls back to gain 2, the
    // same as code 1.
    switch (code) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 6;
    case 5: return 8;
    case 6: return 12;
    default: return 2;
    }
}
// Under the default rounding mode, nearbyint sends halves to the even neighbour, so 2.5 becomes 2
// and 3.5 becomes 4.
std::int32_t roundEven(double v) { return std::int32_t(std::nearbyint(v)); }
}  // namespace

TEcgReplyDecoder::TEcgReplyDecoder(TDataEncodeMode mode) : fInfo(*EncodeModeInfo(em2Mch)) { SetEncodeMode(mode); }

void TEcgReplyDecoder::SetEncodeMode(TDataEncodeMode mode) {
    if (auto info = EncodeModeInfo(mode)) fInfo = *info;
}

void TEcgReplyDecoder::Reset() {
    fOffset = 0;
    fNext = 0;
}

bool TEcgReplyDecoder::Add(const TEcgDataCmdRsp& r, TDecodedBlock& out, std::string* log) {
    // The guard compares stream positions: after a counter restart the raw counter
    // lags the stream by the restart offset.
    const bool restarted = r.StartSample == 0;
    // Example: with fOffset 0 and fNext 5000, a StartSample of 15001 is 10001 ahead and is
    // dropped, while 15000 is kept.
    if (!restarted && fOffset + std::int64_t(r.StartSample) - fNext > 10000) {
        if (log) *log = "lEcgData.StartSample - fPrevStartSample > 10000";
        return false;
    }
    if (restarted) fOffset = fNext;  // the recorder restarted its counter
    const std::int64_t position = fOffset + r.StartSample;
    // An overlapping reply (position below fNext) gives GapStart = position, an empty gap; one
    // further ahead gives the gap [fNext, position).
    out.GapStart = std::min(position, std::max<std::int64_t>(fNext, 0));
    if (position > fNext && log) *log = "fStartSample <> fPrevStartSample " + std::to_string(position - fNext);

    const int channels = fInfo.RecordedChannels;
    // Only frames lying wholly inside the record are decoded.
    const std::size_t dataEnd = TEcgDataCmdRsp::cSize - 4;
    const std::size_t offset = r.ECG_Data_Offset;
    const std::size_t fit = offset < dataEnd ? (dataEnd - offset) / (2 * std::size_t(channels)) : 0;
    const std::size_t maxWords = 16384 / std::size_t(channels);
    // The word count the reply claims, the whole frames that fit after the data offset, and 16384
    // words split over the channels (8192 frames for two) each cap the count.
    const int count = int(std::min({std::size_t(r.ECG_Data_Cnt), fit, maxWords}));

    double k = 100.0 / gainOf(fGainCode);
    if (fInvert) k = -k;
    out.Position = position;
    out.Count = count;
    out.HeartRate = r.HeartRate & 0x7FF;
    out.Contact = r.Leads;
    out.Leads.assign(std::size_t(fInfo.OutputLeads), std::vector<std::int32_t>(std::size_t(count)));
    auto word = [&](int frame, int ch) {
        return double(int(r.WordAt(offset + 2 * (std::size_t(frame) * std::size_t(channels) + std::size_t(ch)))) - 0x8000);
    };
    for (int i = 0; i < count; ++i) {
        if (fInfo.LeadSystem == esBipolar) {
            for (int c = 0; c < fInfo.OutputLeads; ++c) out.Leads[std::size_t(c)][std::size_t(i)] = roundEven(word(i, c) * k);
            continue;
        }
        const double w0 = word(i, 0), w1 = channels > 1 ? word(i, 1) : 0.0;
        // Monopolar leads 0 to 5 come from the two limb channels as I, II, III = II - I, aVR, aVL
        // and aVF; higher leads read the channel that MonopolarSourceChannel names.
        for (int L = 0; L < fInfo.OutputLeads; ++L) {
            double v;
            switch (L) {
            case 0: v = w0 * k; break;
            case 1: v = w1 * k; break;
            case 2: v = (w1 - w0) * k; break;
            case 3: v = -(w0 + w1) * k / 2; break;
            case 4: v = (2 * w0 - w1) * k / 2; break;
            case 5: v = (2 * w1 - w0) * k / 2; break;
            default: v = word(i, MonopolarSourceChannel(L)) * k; break;
            }
            out.Leads[std::size_t(L)][std::size_t(i)] = roundEven(v);
        }
    }
    // Samples the record could not hold are left to show as a gap, not taken as received.
    fNext = position + count;
    return true;
}

}  // namespace kelvor
