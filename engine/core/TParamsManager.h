#pragma once
// Measures accepted cycles in the phase plane: the S-T trajectory (smoothed
// derivative against signal) and the T-wave symmetry, the ratio of its steepest
// rise to its steepest fall. One record per measured cycle is kept in a
// positive-T and a negative-T list, smoothed over neighbouring cycles.
#include <array>
#include <cstdint>
#include <span>

#include "engine/records/Records.h"

namespace strovel {

// Per-sample filter chain of the S-T trajectory: a raw line of 1, a smoothed
// line of 21 and a line of 15 derivatives. Fixed state, no allocation.
class TTrajectoryChain {
public:
    static constexpr int kSmoothed = 21;
    static constexpr int kDerivatives = 15;
    static constexpr int kMiddle = 10;  // the smoothed value the derivative mean is centred on

    void clear();
    void push(double sample);
    double derivativeMean() const;
    double middleSmoothed() const { return smoothed_[kMiddle]; }

private:
    std::array<double, 1> raw_{};
    std::array<double, kSmoothed> smoothed_{};
    std::array<double, kDerivatives> derivatives_{};
};

struct TSymmetry {
    double symmetry = 0.0;
    int fallIndex = 0;  // 0-based trajectory indices
    int riseIndex = 0;
};

// T-wave symmetry of a trajectory (x derivative, y signal) with the T peak at
// 0-based index tIndex (< x.size()) and the isoline level isoLevel.
TSymmetry tWaveSymmetry(std::span<const double> x, std::span<const double> y, int tIndex, double isoLevel);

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

    // One measured cycle (selector 0 positive list, 1 negative list; anything
    // else throws EEngineError). Marks are sample offsets from the cycle start;
    // cycleIndex -1 is the averaged cycle.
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
    TTrajectoryChain chain_;
};

// Heart-rate variability of the accepted cycles, percent; mean and current heart
// rate in beats per minute.
long double heartRateVariability(const TDynArrCycle& cycles, int count, double dt, double& meanRate,
                                 double& currentRate);

}  // namespace strovel
