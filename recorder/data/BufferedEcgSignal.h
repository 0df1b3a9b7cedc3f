#pragma once
// The recent live signal in fixed rings: one per output lead, one for respiration,
// and the beats the recorder reported.
#include "recorder/data/CircularBuf.h"
#include "recorder/data/EcgSignal.h"
#include "recorder/data/ShiftRegister.h"

#include <memory>
#include <span>
#include <vector>

namespace kelvor {

class TBufferedEcgSignal {
public:
    static constexpr std::int64_t cCapacity = 204800;  // samples per lead
    static constexpr std::size_t cBeatCapacity = 7200;

    explicit TBufferedEcgSignal(std::int64_t capacity = cCapacity, std::size_t beatCapacity = cBeatCapacity);

    int ChannelCount() const { return int(fChannels.size()); }
    // A different count discards every lead's samples.
    void SetChannelCount(int count);
    void Clear();  // every lead, respiration and beats

    void WriteEcg(int channel, std::int64_t position, std::span<const std::int32_t> data);
    // Out-of-signal values in every lead over [position, position + count).
    void MarkGap(std::int64_t position, std::int64_t count);
    std::vector<std::int32_t> ReadEcg(int channel, std::int64_t position, std::int64_t count) const;
    std::int64_t EcgLength() const;  // the longest lead

    TCircularBuf& Resp() { return fResp; }
    const TCircularBuf& Resp() const { return fResp; }

    void AddBeat(const TBeat& beat) { fBeats.Add(beat); }
    // Held beats whose Time (ms) lies in [start, start + length], oldest first.
    std::vector<TBeat> Beats(std::int64_t start, std::int64_t length) const;
    std::size_t BeatCount() const { return fBeats.Count(); }

private:
    std::int64_t fCapacity;
    std::vector<std::unique_ptr<TCircularBuf>> fChannels;
    TCircularBuf fResp;
    TShiftRegister<TBeat> fBeats;
};

}  // namespace kelvor
