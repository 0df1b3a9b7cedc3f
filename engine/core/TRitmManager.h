#pragma once
// Rhythm and heart-rate variability of the R-R series at the end of intake: NN
// series before and after artefact correction, histogram, spectrum with bands and
// balance of powers, the HRV parameters and three graded conclusions.
#include <cstdint>
#include <functional>
#include <span>

#include "engine/core/EngineSettings.h"
#include "engine/records/Records.h"

namespace strovel {

// What the last computation produced besides the record, for the rhythm debug
// window and its dump file. Arrays are shared with the manager.
struct TRitmDebugData {
    TDynArrDbl nodeX;         // interval start times and the extra end point, ms (n + 1)
    TDynArrDbl nodeY;         // corrected intervals and the last one repeated, ms (n + 1)
    TDynArrDbl interpolated;  // rhythmogram on the "Quant" grid, its mean removed
    TDynArrDbl spectrum;      // the power spectrum of the record
    double meanIntervalMs = 0.0;  // the mean removed from `interpolated`
    double binsPerHz = 0.0;
    int quantMs = 0;
};

class TRitmManager {
public:
    // Called at the end of a computation when "ShowDbgWindow" is on; the engine's
    // windows hook the rhythm debug window in here.
    using TDebugHook = std::function<void(const TRitmManager&, const TRitmStruc&)>;

    explicit TRitmManager(const TRhythmSettings& settings = {}) : settings_(settings) {}
    const TRhythmSettings& settings() const { return settings_; }
    void setSettings(const TRhythmSettings& s) { settings_ = s; }

    // Texts of parameters and conclusions: Russian unless switched to English.
    void setEnglish(bool english) { english_ = english; }
    bool english() const { return english_; }

    void setDebugHook(TDebugHook hook) { debugHook_ = std::move(hook); }

    // From the first `rrCount` R peaks (sample indices at period dt seconds).
    // Fewer than three peaks leave `out` empty. Peaks must be strictly increasing.
    void compute(const TDynArrRR& rrs, int rrCount, double dt, TRitmStruc& out);
    // The same from R peak sample numbers of any rate.
    void computeFromPeaks(std::span<const std::int64_t> peaks, double dt, TRitmStruc& out);
    // The same from intervals (ms) and the times (ms) at which they begin.
    void computeFromIntervals(std::span<const double> timesMs, std::span<const double> intervalsMs, TRitmStruc& out);

    const TRitmDebugData& debugData() const { return debug_; }

private:
    TRhythmSettings settings_;
    bool english_ = false;
    TDebugHook debugHook_;
    TRitmDebugData debug_;
};

}  // namespace strovel
