/*
 * Supplies 12-bit sample values to the simulated sensor, either looped from a fixed table or
 * counted upward. Record and sine sources both become a table of sensor counts played by
 * TLoopSource. A record is first resampled to kSampleRateHz and each value converted through
 * sensorCountOf; the ramp is generated as it is read.
 */
#include "sensor/backends/SampleSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sensor/core/Protocol.h"
#include "tools/ecgio/Resample.h"
#include "tools/ecgio/WfdbRecord.h"

namespace probix {

using namespace protocol;

std::uint16_t sensorCountOf(double mV) {
    // A NaN or infinite input maps to mid-scale, the 0 mV value.
    if (!std::isfinite(mV)) return kSampleMidScale;
    // Rounds to the nearest count, offsets by mid-scale, then clamps, so out-of-range voltages
    // saturate at 0 or 4095 instead of wrapping.
    const double c = std::round(mV / kMvPerCount) + kSampleMidScale;
    return static_cast<std::uint16_t>(std::clamp(c, 0.0, 4095.0));
}

std::vector<std::uint16_t> recordToSensorCounts(const std::string& recordPath, int signal, std::string& error) {
    auto rec = ecgio::readWfdbRecord(recordPath);
    if (!rec.ok()) {
        error = rec.error;
        return {};
    }
    const auto& r = *rec.value;
    // Rejects a negative or out-of-range signal number and an empty signal, so a loop source is
    // never built on an empty table.
    if (signal < 0 || static_cast<std::size_t>(signal) >= r.samplesMv.size() || r.samplesMv[signal].empty()) {
        error = recordPath + ": no signal " + std::to_string(signal);
        return {};
    }
    const auto mv = ecgio::resample(r.samplesMv[signal], r.header.fsHz, kSampleRateHz);
    std::vector<std::uint16_t> counts;
    counts.reserve(mv.size());
    for (double v : mv) counts.push_back(sensorCountOf(v));
    return counts;
}

namespace {

class TLoopSource final : public TSampleSource {
public:
    explicit TLoopSource(std::vector<std::uint16_t> samples) : samples_(std::move(samples)) {}
    std::uint16_t next() override {
        const std::uint16_t v = samples_[at_];
        // Wraps to the start after the last sample. samples_ is non-empty here because both makers
        // give it a non-empty table.
        at_ = (at_ + 1) % samples_.size();
        return v;
    }

private:
    std::vector<std::uint16_t> samples_;
    std::size_t at_ = 0;
};

class TRampSource final : public TSampleSource {
public:
    std::uint16_t next() override {
        const std::uint16_t v = n_;
        // Masks to 12 bits, so the value after 4095 is 0.
        n_ = static_cast<std::uint16_t>((n_ + 1) & 0x0FFF);
        return v;
    }

private:
    std::uint16_t n_ = 0;
};

}  // namespace

std::unique_ptr<TSampleSource> makeRecordSource(const std::string& recordPath, int signal, std::string& error) {
    auto counts = recordToSensorCounts(recordPath, signal, error);
    if (counts.empty()) return nullptr;
    return std::make_unique<TLoopSource>(std::move(counts));
}

std::unique_ptr<TSampleSource> makeSineSource() {
    // Whole periods in the loop: 5 cycles of 1.2 Hz take 2134 samples at 512 Hz (close enough).
    std::vector<std::uint16_t> s(2134);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = sensorCountOf(std::sin(2.0 * std::numbers::pi * 5.0 * static_cast<double>(i) / s.size()));
    return std::make_unique<TLoopSource>(std::move(s));
}

std::unique_ptr<TSampleSource> makeRampSource() { return std::make_unique<TRampSource>(); }

}  // namespace probix
