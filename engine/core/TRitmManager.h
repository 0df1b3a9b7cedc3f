#pragma once
// Rhythm and heart-rate variability of the R-R series at the end of intake.
// The record is produced empty for now; the analysis itself is still to come.
#include "engine/core/EngineSettings.h"
#include "engine/records/Records.h"

namespace strovel {

class TRitmManager {
public:
    explicit TRitmManager(const TRhythmSettings& settings = {}) : settings_(settings) {}
    const TRhythmSettings& settings() const { return settings_; }
    void setSettings(const TRhythmSettings& s) { settings_ = s; }

    void compute(const TDynArrRR& rrs, int rrCount, double dt, TRitmStruc& out);

private:
    TRhythmSettings settings_;
};

}  // namespace strovel
