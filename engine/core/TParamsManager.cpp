#include "engine/core/TParamsManager.h"

#include <algorithm>

namespace strovel {

void TParamsManager::reset(int capacity) {
    tMode_ = tkPositive;
    positive_ = TDynTST(static_cast<std::size_t>(std::max(0, capacity)));
    negative_ = TDynTST(static_cast<std::size_t>(std::max(0, capacity)));
    positiveCount_ = 0;
    negativeCount_ = 0;
}

void TParamsManager::setTModeFromAveraged(const TCycle& averaged) {
    if (averaged.Samples.empty()) {
        tMode_ = tkPositive;
        return;
    }
    const int t = averaged.Points[cpT];
    if (t < 0 || t >= static_cast<int>(averaged.Samples.size())) {
        tMode_ = tkNotFound;
        return;
    }
    tMode_ = averaged.Samples[t] > averaged.IsoBefore ? tkPositive : tkNegative;
}

void TParamsManager::measure(const TDynArrDbl& /*signal*/, int /*cycleStart*/, int /*selector*/,
                             int /*cycleIndex*/, double /*dt*/, double /*isoLevel*/, bool /*isoValid*/,
                             int /*nextStart*/, int /*tMark*/, int /*sMark*/) {
    // The S-T trajectory and symmetry measurement arrives with the delineation of
    // the T wave; until then no cycle has the S and T marks it needs.
}

TSymmStatistics TParamsManager::symmetryStatistics() const { return {}; }

long double heartRateVariability(const TDynArrCycle& /*cycles*/, int /*count*/, double /*dt*/,
                                 double& meanRate, double& currentRate) {
    meanRate = 0.0;
    currentRate = 0.0;
    return 0.0L;
}

}  // namespace strovel
