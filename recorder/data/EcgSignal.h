#pragma once
// The abstract multi-lead signal source through which the viewer, the file
// recorder and the exports read any signal, live or from a record file.
#include "recorder/data/EcgTables.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kelvor {

// A heart beat reported by the recorder.
struct TBeat {
    std::int32_t Time = 0;  // ms from the start of the stream (or of the recording, in files)
    std::int32_t Hr = 0;    // heart-rate word
    bool operator==(const TBeat&) const = default;
};

class TEcgSignal {
public:
    virtual ~TEcgSignal() = default;

    virtual int EcgChannelCount() const = 0;
    virtual std::int64_t EcgStartTime() const { return 0; }  // sample position of the first sample
    virtual std::int64_t EcgLength() const = 0;              // samples per channel
    virtual double OneMillivoltValue() const = 0;            // sample units per mV
    virtual double EcgMeasFreq() const = 0;                  // Hz
    virtual TEcgLeadSystem EcgLeadSystem() const = 0;
    virtual bool RespEnable() const { return false; }
    virtual bool Flip() const = 0;  // the polarity stored with a record
    virtual TCableID CableCode() const { return ccNone; }

    // Copies of part of a channel from sample `start` on; a source without such a
    // channel returns nothing.
    virtual std::vector<std::int32_t> GetEcgChannelBuf(int channel, std::int64_t start, std::int64_t length) = 0;
    virtual std::vector<std::int32_t> GetRespChannelBuf(std::int64_t, std::int64_t) { return {}; }
    virtual std::vector<std::int32_t> GetBatteryChannelBuf(std::int64_t, std::int64_t) { return {}; }
    virtual std::vector<std::int32_t> GetButtonChannelBuf(std::int64_t, std::int64_t) { return {}; }
    // Beats whose Time (ms) lies in [start, start + length], oldest first.
    virtual std::vector<TBeat> GetBeatChannelBuf(std::int64_t, std::int64_t) { return {}; }
    virtual std::vector<std::int32_t> GetElQualityChannelBuf(int, std::int64_t, std::int64_t) { return {}; }
    virtual std::vector<bool> GetElQualityChannelBufByEcgChannel(int, std::int64_t, std::int64_t) { return {}; }

    // An empty source (no rate or scale) converts to 0 rather than dividing by zero.
    std::int64_t Convert_msToTimeCount(double ms) const { return roundEven(EcgMeasFreq() * ms / 1000.0); }
    std::int64_t ConvertTimeCountToMS(std::int64_t count) const
    {
        return EcgMeasFreq() > 0 ? roundEven(static_cast<double>(count) / EcgMeasFreq() * 1000.0) : 0;
    }
    float ConvertCodeTo_mV(int /*channel*/, std::int32_t value) const
    {
        return OneMillivoltValue() != 0 ? static_cast<float>(value / OneMillivoltValue()) : 0.0f;
    }

private:
    static std::int64_t roundEven(double x)
    {
        return std::isfinite(x) && std::fabs(x) < 9.0e18 ? static_cast<std::int64_t>(std::nearbyint(x)) : 0;
    }
};

}  // namespace kelvor
