#pragma once
// Measures accepted cycles in the phase plane (S-T trajectory, T-wave symmetry) and
// keeps one record per measured cycle in a positive-T and a negative-T list.
// The lists, the T mode and the queries are in place; the trajectory measurement
// itself records nothing yet.
#include <cstdint>

#include "engine/records/Records.h"

namespace strovel {

struct TSymmStatistics {
    long double positiveMean = 0, positiveStdDev = 0;
    double current = 0;
    long double negativeMean = 0, negativeStdDev = 0;
};

class TParamsManager {
public:
    void reset(int capacity);

    std::uint8_t tMode() const { return tMode_; }
    void setTMode(std::uint8_t mode) { tMode_ = mode; }
    // T mode from the averaged cycle at the end of intake.
    void setTModeFromAveraged(const TCycle& averaged);

    // One measured cycle (selector 0 positive list, 1 negative list).
    void measure(const TDynArrDbl& signal, int cycleStart, int selector, int cycleIndex, double dt,
                 double isoLevel, bool isoValid, int nextStart, int tMark, int sMark);

    const TDynTST& positiveList() const { return positive_; }
    int positiveCount() const { return positiveCount_; }
    const TDynTST& negativeList() const { return negative_; }
    int negativeCount() const { return negativeCount_; }

    TSymmStatistics symmetryStatistics() const;

private:
    std::uint8_t tMode_ = tkPositive;
    TDynTST positive_;
    TDynTST negative_;
    int positiveCount_ = 0;
    int negativeCount_ = 0;
};

// Heart-rate variability of the accepted cycles, percent; mean and current heart
// rate in beats per minute.
long double heartRateVariability(const TDynArrCycle& cycles, int count, double dt, double& meanRate,
                                 double& currentRate);

}  // namespace strovel
