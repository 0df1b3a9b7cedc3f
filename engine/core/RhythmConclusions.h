#pragma once
// Grading of the HRV figures into the three conclusions (pulse, rhythm variability,
// vegetative balance) and the Russian and English texts of parameters and conclusions.
#include <cstdint>

#include "engine/records/Records.h"

namespace strovel {

// "AutomatMode" / "GomeoMode": how the three memberships are combined.
enum TRuleMode : int { rmTable = 0, rmAnd = 1, rmOr = 2, rmAverage = 3 };

constexpr std::int32_t kRedColour = 0x0000FF;

// Levels 1..5, from far below the norm to far above it.
int pulseLevel(double heartRateBpm);
int variabilityLevel(int mode, double sdnnSec, double variationRangeSec, double meanSec, double cvPercent);
int vegetativeLevel(int mode, double variationRangeSec, double amoPercent, double stressIndex);

enum TConclusionKind : int { ckPulse = 0, ckVariability = 1, ckVegetative = 2 };
TDiagnStruc conclusion(TConclusionKind kind, int level, bool english);

// The HRV parameters in display order.
enum THrvParam : int {
    hpHeartRate, hpMeanNN, hpSDNN, hpRMSSD, hpPNN50, hpCV, hpTriangularIndex, hpMo, hpAMo, hpMxDMn,
    hpStressIndex, hpLFn, hpHFn, hpLFHF, hpCount
};
const char* hrvParamName(THrvParam p, bool english);

}  // namespace strovel
