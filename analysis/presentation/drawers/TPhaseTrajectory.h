#pragma once
// The live phase trajectory without a widget: the smoothing pipeline that turns the
// processed signal into points (smoothed derivative, signal) and the growing point store.
#include <array>
#include <cstdint>
#include <vector>

#include "analysis/presentation/drawers/ShapeChartMath.h"

namespace tessaryn::charts {

// Snapshot of the last 10 seconds of the trajectory, kept with a measurement. The third
// starts are thresholds relative to the copied points and are negative when the record
// is shorter than the window.
struct TFTChartSaveStruc {
    std::int32_t NewestThirdStart = 0;
    std::int32_t MiddleThirdStart = 0;
    std::int32_t OldestThirdStart = 0;
    std::int32_t Count = 0;
    std::vector<double> X;  // smoothed derivative, mV per sample
    std::vector<double> Y;  // signal, mV
};

// The window of points drawn: the last 10 seconds, split in thirds by age.
struct TTrajectoryWindow {
    int start = 0;   // first point drawn
    int points = 0;  // N = round(10 s / sample period)
    int third = 0;   // N div 3
};

class TPhaseTrajectory {
public:
    static constexpr int kDerivativeWindow = 15;
    static constexpr int kSignalWindow = 1;
    static constexpr int kSmoothedLength = kDerivativeWindow + 6;
    // The first point whose buffers hold real samples only.
    static constexpr int kFirstPointSample = kDerivativeWindow + kSignalWindow + 4;
    static constexpr int kGrowStep = 10024;
    static constexpr double kWindowSec = 10.0;

    void Reset(int capacity, double samplePeriodSec);
    void AddSample(int sampleIndex, double valueMv);

    int count() const { return count_; }
    std::size_t allocated() const { return x_.size(); }
    double x(int i) const { return x_[std::size_t(i)]; }
    double y(int i) const { return y_[std::size_t(i)]; }
    double samplePeriod() const { return period_; }

    TTrajectoryWindow window() const;
    // Colour (0xBBGGRR) of the segment that ends at point i: the trace fades with age.
    static std::uint32_t segmentColour(int i, int count, int third);
    TFTChartSaveStruc snapshot() const;
    // Extremes of the points [from, to); nothing when the span holds no point.
    TExtremes extremes(int from, int to) const;

private:
    double period_ = 0.0;
    int count_ = 0;
    std::vector<double> x_, y_;
    std::array<double, kSignalWindow> signal_{};
    std::array<double, kSmoothedLength> smoothed_{};
    std::array<double, kDerivativeWindow> derivatives_{};
};

}  // namespace tessaryn::charts
