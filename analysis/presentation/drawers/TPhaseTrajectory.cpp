/*
 * Turns a stream of signal samples into phase-plane points. Each AddSample shifts the value
 * through three fixed-length buffers: the raw signal, its moving average, and a seven-point
 * derivative of that average. Once the buffers hold only real samples, it appends the averaged
 * derivative as x and the centre smoothed value as y. Reset must run before a measurement to set
 * the sample period and preallocate the point store, which then grows in kGrowStep steps. window,
 * snapshot and extremes only read the stored points, and the first two use the period to size the
 * 10-second window.
 */
#include "analysis/presentation/drawers/TPhaseTrajectory.h"

#include <algorithm>
#include <cmath>

namespace tessaryn::charts {

template <std::size_t N>
static void pushBack(std::array<double, N>& buffer, double value) {
    // Every element moves one place towards the front and the oldest is dropped, so back() always
    // holds the newest value.
    std::move(buffer.begin() + 1, buffer.end(), buffer.begin());
    buffer.back() = value;
}

void TPhaseTrajectory::Reset(int capacity, double samplePeriodSec) {
    period_ = samplePeriodSec;
    count_ = 0;
    // A negative capacity allocates nothing; the store then grows when the first point arrives.
    const std::size_t n = std::size_t(std::max(0, capacity));
    x_.assign(n, 0.0);
    y_.assign(n, 0.0);
    signal_.fill(0.0);
    smoothed_.fill(0.0);
    derivatives_.fill(0.0);
}

void TPhaseTrajectory::AddSample(int sampleIndex, double valueMv) {
    pushBack(signal_, valueMv);
    double sum = 0.0;
    for (double v : signal_) sum += v;
    // With kSignalWindow at 1, the average is just the newest sample.
    pushBack(smoothed_, sum / kSignalWindow);

    // Seven-point central difference per sample on the newest smoothed values.
    const double* q = smoothed_.data() + kSmoothedLength - 7;
    // For a linear ramp q[j] = j, the result is (6 - 45 + 180 - 90 + 9 - 0) / 60 = 1: the slope
    // per sample, centred on q[3].
    const double d = (q[6] - 9.0 * q[5] + 45.0 * q[4] - 45.0 * q[2] + 9.0 * q[1] - q[0]) / 60.0;
    pushBack(derivatives_, d);

    // Earlier samples only fill the buffers; no point is stored until sampleIndex reaches
    // kFirstPointSample, which is 20.
    if (sampleIndex < kFirstPointSample) return;
    double dsum = 0.0;
    for (double v : derivatives_) dsum += v;
    // Both vectors grow together, so x_ and y_ always keep the same size.
    if (std::size_t(count_) >= x_.size()) {
        x_.resize(x_.size() + kGrowStep);
        y_.resize(y_.size() + kGrowStep);
    }
    x_[std::size_t(count_)] = dsum / kDerivativeWindow;
    // The middle of the smoothed buffer is the centre of the derivatives averaged.
    y_[std::size_t(count_)] = smoothed_[kSmoothedLength / 2];
    ++count_;
}

TTrajectoryWindow TPhaseTrajectory::window() const {
    TTrajectoryWindow w;
    // Example: a period of 0.002 s gives 5000 points and thirds of 1666. A period of 0 gives an
    // empty window.
    w.points = period_ > 0.0 ? int(std::lround(kWindowSec / period_)) : 0;
    w.third = w.points / 3;
    w.start = std::max(0, count_ - w.points);
    return w;
}

std::uint32_t TPhaseTrajectory::segmentColour(int i, int count, int third) {
    // Thresholds count back from the newest point. With count 100 and third 10, points 91 to 99
    // are darkest, then 81 to 90, then 71 to 80, and older points are palest.
    if (i > count - third) return 0x000000;
    if (i > count - 2 * third) return 0x808080;
    if (i > count - 3 * third) return 0xC0C0C0;
    return 0xD0D0D0;
}

TFTChartSaveStruc TPhaseTrajectory::snapshot() const {
    const TTrajectoryWindow w = window();
    const int n = count_ - w.start;
    TFTChartSaveStruc s;
    // Thresholds are rebased to the copied points. With 100 points and a 300-point window (third
    // 100), they come out as 0, -100 and -200.
    s.NewestThirdStart = n - w.third;
    s.MiddleThirdStart = n - 2 * w.third;
    s.OldestThirdStart = n - 3 * w.third;
    s.Count = n;
    s.X.assign(x_.begin() + w.start, x_.begin() + count_);
    s.Y.assign(y_.begin() + w.start, y_.begin() + count_);
    return s;
}

TExtremes TPhaseTrajectory::extremes(int from, int to) const {
    TExtremes e;
    // The span is clamped to the stored points, so a start at or beyond the end, or an empty
    // store, adds nothing.
    from = std::max(0, from);
    to = std::min(to, count_);
    for (int i = from; i < to; ++i) e.add(x_[std::size_t(i)], y_[std::size_t(i)]);
    return e;
}

}  // namespace tessaryn::charts
