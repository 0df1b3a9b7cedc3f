#pragma once
// The morphology parameters of the averaged cycle: durations, amplitudes,
// intervals and area ratios from its wave marks and isoline crossings, and the
// infarct sign.
#include "engine/records/Records.h"

namespace strovel {

struct TMorphology {
    TAddParameters values;
    int infarctSign = 0;  // 1: R - Q at least twice R - S
};

// `av` is the averaged cycle (samples shifted so that a found isoline is 0);
// meanRRms the mean R-R interval for the corrected Q-T.
TMorphology computeMorphology(const TCycle& av, double dt, double meanRRms, bool analyseNegT);

// Trapezoid area of the samples between two times (seconds from the cycle start).
double cycleArea(const TDynArrDbl& a, double fromSec, double toSec, double dt);

}  // namespace strovel
