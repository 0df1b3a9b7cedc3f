#pragma once
// The rhythm of every beat that `tessaryn-cli hrv` read, as the tool computes it for a
// whole recording; an engine error is the tool's reported failure, not a crash.
#include "engine/core/Numeric.h"
#include "engine/core/TRitmManager.h"
#include "tools/cli/HrvInput.h"

namespace cli::fuzz {

inline void computeWholeRhythm(const ecgio::Result<HrvBeats>& beats) {
    if (!beats.ok()) return;
    strovel::TRitmManager manager;
    strovel::TRitmStruc rhythm;
    try {
        computeWindow(manager, *beats.value, {0.0, 0.0, 0, beats.value->timesMs.size()}, rhythm);
    } catch (const strovel::EEngineError&) {
    }
}

}  // namespace cli::fuzz
