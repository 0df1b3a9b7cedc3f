#pragma once
// A signal source of fixed shape for the viewer's tests: samples come from a function of
// (channel, position) so a day-long source costs no memory, and every read is logged so
// a test can see what the viewer asked for.
#include "recorder/data/EcgSignal.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace kelvor::test {

class TFakeSignal : public TEcgSignal {
public:
    struct TRead {
        int Channel;
        std::int64_t Start, Length;
    };

    int Channels = 12;
    std::int64_t Length = 0;
    double Rate = 250;
    double MvValue = 204800;  // live units
    TEcgLeadSystem Leads = esMonopolar;
    bool Resp = false;
    std::function<std::int32_t(int, std::int64_t)> Sample = [](int, std::int64_t) { return 0; };
    std::vector<TBeat> Beats;

    std::vector<TRead> EcgReads;
    std::vector<TRead> BeatReads;

    int EcgChannelCount() const override { return Channels; }
    std::int64_t EcgLength() const override { return Length; }
    double OneMillivoltValue() const override { return MvValue; }
    double EcgMeasFreq() const override { return Rate; }
    TEcgLeadSystem EcgLeadSystem() const override { return Leads; }
    bool RespEnable() const override { return Resp; }
    bool Flip() const override { return false; }

    std::vector<std::int32_t> GetEcgChannelBuf(int channel, std::int64_t start, std::int64_t length) override
    {
        EcgReads.push_back({channel, start, length});
        std::vector<std::int32_t> out;
        if (channel < 0 || channel >= Channels || start < 0)
            return out;
        // Like the live ring: only what exists.
        const std::int64_t end = std::min(Length, start + length);
        for (std::int64_t t = start; t < end; ++t)
            out.push_back(Sample(channel, t));
        return out;
    }
    std::vector<std::int32_t> GetRespChannelBuf(std::int64_t start, std::int64_t length) override
    {
        return Resp ? GetEcgChannelBuf(0, start, length) : std::vector<std::int32_t>{};
    }
    std::vector<TBeat> GetBeatChannelBuf(std::int64_t start, std::int64_t length) override
    {
        BeatReads.push_back({-1, start, length});
        std::vector<TBeat> out;
        for (const TBeat& b : Beats)
            if (b.Time >= start && b.Time <= start + length)
                out.push_back(b);
        return out;
    }
};

}  // namespace kelvor::test
