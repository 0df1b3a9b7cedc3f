/*
 * Traces each measured cycle as an S-T trajectory in the phase plane and turns it into a T-wave
 * symmetry, and derives rate and variability from cycle starts. measure() feeds the cycle's
 * samples through the shared TTrajectoryChain, keeps the points from a fixed offset after S
 * onward, and passes them to tWaveSymmetry(). It then files a TST record in the positive or
 * negative list and smooths the symmetries over neighbouring records. reset() must size the lists
 * first, since measure() drops records once a list is full. symmetryStatistics() reads back
 * whichever list tMode_ selects.
 */
#include "engine/core/TParamsManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/Numeric.h"

namespace strovel {

namespace {

// The S-T trajectory starts this long after the S mark.
constexpr double kStOffsetSec = 0.09;
// A point is produced once the smoothed line is full: it then stands for the
// sample kMiddle places back.
constexpr int kFirstPoint = TTrajectoryChain::kSmoothed - 1;
// Point k of the trajectory is produced after sample k + kFirstPoint (k + 20). Its middle smoothed
// value is 10 pushes older, so it stands for sample k + 10. The 15 derivatives in the mean sit at
// samples k + 3 .. k + 17, which is also centred on k + 10.
constexpr int kLag = TTrajectoryChain::kMiddle;
// Points whose smoothing window ran past the end of the signal.
constexpr int kTailDrop = 20;
// Five neighbouring symmetries feed one trimmed average, which is stored on the middle record of
// the five.
constexpr int kSlidingWidth = 5;
// Stand-in for a zero slope in the denominator of the symmetry.
constexpr double kZeroSlope = -0.001;

// Drops the oldest value at the front and appends v at the back. On a one-element line this simply
// replaces the value.
template <class T>
void shiftIn(T& line, double v) {
    std::copy(line.begin() + 1, line.end(), line.begin());
    line.back() = v;
}

}  // namespace

// Zeroes every line, so the first pushes after a clear compute their differences and means against
// zeros.
void TTrajectoryChain::clear() {
    raw_.fill(0.0);
    smoothed_.fill(0.0);
    derivatives_.fill(0.0);
}

// The raw line holds a single value, so the value shifted into the smoothed line is the sample
// itself.
void TTrajectoryChain::push(double sample) {
    shiftIn(raw_, sample);
    double sum = 0.0;
    for (double v : raw_) sum += v;
    shiftIn(smoothed_, sum / static_cast<double>(raw_.size()));
    // Seven-point central difference at the fourth of the newest seven values.
    const double* s = smoothed_.data() + kSmoothed - 7;
    // Coefficients 1, -9, 45, 0, -45, 9, -1 over 60, with s[6] the newest value. It is in units
    // per sample, not per second. On a ramp s[j] = j, (6 - 45 + 180 - 90 + 9 - 0) / 60 = 1.
    const double d = (s[6] - 9.0 * s[5] + 45.0 * s[4] - 45.0 * s[2] + 9.0 * s[1] - s[0]) / 60.0;
    shiftIn(derivatives_, d);
}

// Before 15 pushes the mean still includes zeros left by clear().
double TTrajectoryChain::derivativeMean() const {
    double sum = 0.0;
    for (double v : derivatives_) sum += v;
    return sum / kDerivatives;
}

// F is the steepest fall, the lowest derivative after T. xMax is the steepest rise up to T, and
// yMin is the lowest signal value anywhere. For an upright T the ratio is rise over fall. For an
// inverted T it is the fall before T over the rise after it.
TSymmetry tWaveSymmetry(std::span<const double> x, std::span<const double> y, int tIndex, double isoLevel) {
    const int n = static_cast<int>(std::min(x.size(), y.size()));
    // An out-of-range T peak gives symmetry 0 with both indices 0.
    if (tIndex < 0 || tIndex >= n) return {};
    // Positions count from 1 as in the method's description; storage is 0-based.
    auto X = [&](int p) { return x[static_cast<std::size_t>(p - 1)]; };
    auto Y = [&](int p) { return y[static_cast<std::size_t>(p - 1)]; };
    const int T = tIndex + 1;

    int F = T;
    for (int p = T + 1; p <= n; ++p)
        if (X(p) < X(F)) F = p;
    double xMax = X(1);
    for (int p = 2; p <= T; ++p) xMax = std::max(xMax, X(p));
    double yMin = Y(1);
    for (int p = 2; p <= n; ++p) yMin = std::min(yMin, Y(p));
    // h is 1% of the derivative span and g is 4% of the T height above the minimum. For example,
    // xMax 2 and X(F) -3 give h = 0.05; Y(T) 1.0 and yMin -0.2 give g = 0.048.
    const double h = (xMax - X(F)) * 1.0 / 100.0;
    const double g = (Y(T) - yMin) * 4.0 / 100.0;

    int R = T;
    double symmetry = 0.0;
    if (Y(T) > isoLevel) {
        // Scanning backwards with a strict comparison keeps the latest of equal maxima.
        for (int p = T - 1; p >= 1; --p)
            if (X(p) > X(R)) R = p;
        // R still at position 1 means the largest derivative before T is the first point of the
        // trajectory.
        if (R == 1) {
            // The steepest rise at the very start is the tail of S, not T: look for
            // the first steady rise of the T wave instead.
            for (int p = 1; p <= T && p + 10 <= n; ++p) {
                double lo = X(p + 1), hi = X(p + 1);
                for (int q = p + 2; q <= p + 10; ++q) {
                    lo = std::min(lo, X(q));
                    hi = std::max(hi, X(q));
                }
                // A qualifying start climbs by at least g over ten points while its derivative
                // varies by no more than h. R then becomes the largest derivative from that start
                // to T.
                if (Y(p + 10) - Y(p) >= g && hi - lo <= h) {
                    R = p;
                    for (int q = p + 1; q <= T; ++q)
                        if (X(q) > X(R)) R = q;
                    break;
                }
            }
        }
        const double xf = X(F) == 0.0 ? kZeroSlope : X(F);
        symmetry = std::fabs(X(R) / xf);
    } else {
        // For an inverted T the fall is searched from the start up to T, and the rise after T up
        // to the next-to-last point.
        F = 1;
        for (int p = 2; p <= T; ++p)
            if (X(p) < X(F)) F = p;
        for (int p = T + 1; p <= n - 1; ++p)
            if (X(p) > X(R)) R = p;
        const double xr = X(R) == 0.0 ? kZeroSlope : X(R);
        symmetry = std::fabs(X(F) / xr);
    }
    return {symmetry, F - 1, R - 1};
}

// A negative capacity yields empty lists, on which measure() records nothing.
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
    // A T mark outside the samples counts as no T mark.
    if (t < 0 || t >= static_cast<int>(averaged.Samples.size())) {
        tMode_ = tkNotFound;
        return;
    }
    // A T sample equal to IsoBefore counts as negative.
    tMode_ = averaged.Samples[static_cast<std::size_t>(t)] > averaged.IsoBefore ? tkPositive : tkNegative;
}

void TParamsManager::measure(const TDynArrDbl& signal, int cycleStart, int selector, int cycleIndex, double dt,
                             double isoLevel, bool isoValid, int nextStart, int tMark, int sMark) {
    // Checked before any other guard, so a bad selector throws even when the cycle would have been
    // skipped.
    if (selector != tkPositive && selector != tkNegative) throw EEngineError("ArrSelect = tFlat");
    TDynTST& list = selector == tkPositive ? positive_ : negative_;
    int& count = selector == tkPositive ? positiveCount_ : negativeCount_;

    // Without an S mark or a usable sample period there is no S-T segment to trace.
    if (sMark < 0 || !(dt > 0.0)) return;
    // The lead is the 0.09 s offset in samples. At dt = 1/500 it is 45, so with sMark 100 the
    // trajectory starts at sample e = 145.
    const double lead = std::nearbyint(kStOffsetSec / dt);
    if (!(lead < static_cast<double>(INT_MAX))) return;
    const long long eWide = static_cast<long long>(sMark) + static_cast<long long>(lead);
    // T must lie at least one sample after e, otherwise there is no segment to trace.
    if (static_cast<long long>(tMark) - eWide < 1) return;
    const int e = static_cast<int>(eWide);  // below tMark, so it fits
    if (count >= static_cast<int>(list.size())) return;  // list full: never write past it
    const long long cycleLen = static_cast<long long>(nextStart) - cycleStart;
    if (cycleStart < 0 || cycleLen <= 0) return;

    // The chain lives for the whole measurement; every point depends only on the
    // last 21 samples, so what it holds from the previous cycle never shows.
    if (positiveCount_ == 0 && negativeCount_ == 0) chain_.clear();

    const std::size_t size = signal.size();
    const std::size_t wanted = static_cast<std::size_t>(cycleLen);
    std::vector<double> xs, ys;
    xs.reserve(std::min(wanted, size));
    ys.reserve(std::min(wanted, size));
    bool ended = false;
    // Collecting cycleLen points needs cycleLen + 20 samples, so the loop reads past nextStart
    // into the following cycle. If the signal ends first, it stops and marks `ended`.
    for (std::size_t i = 0; xs.size() < wanted; ++i) {
        const std::size_t at = static_cast<std::size_t>(cycleStart) + i;
        if (at >= size) {
            ended = true;
            break;
        }
        chain_.push(signal[at]);
        if (i >= static_cast<std::size_t>(kFirstPoint)) {
            xs.push_back(chain_.derivativeMean());
            ys.push_back(chain_.middleSmoothed());
        }
    }

    // Point k stands for cycle sample k + kLag, so trajectory index j is sample e + j.
    const int first = e - kLag;
    // When the signal ran out, the last 20 points are dropped. Example: e = 145 gives first 135;
    // with 400 points and no end, n = 265 and tMark 250 gives t = 105.
    const int last = static_cast<int>(xs.size()) - (ended ? kTailDrop : 0);
    const int n = last - first;
    const int t = tMark - e;
    // Samples before the first point, or a T peak past the collected points: no trajectory.
    if (first < 0 || n <= 0 || t >= n) return;

    TST rec;
    rec.X = TDynArrDbl(static_cast<std::size_t>(n));
    rec.Y = TDynArrDbl(static_cast<std::size_t>(n));
    std::copy_n(xs.begin() + first, n, rec.X.begin());
    std::copy_n(ys.begin() + first, n, rec.Y.begin());
    rec.StartIndex = 0;
    rec.TPeakIndex = t;
    rec.IsoValid = isoValid ? 1 : 0;
    rec.IsoLevel = isoLevel;
    const TSymmetry s = tWaveSymmetry(rec.X.span(), rec.Y.span(), t, isoLevel);
    rec.FallIndex = s.fallIndex;
    rec.RiseIndex = s.riseIndex;
    rec.Symmetry = s.symmetry;
    rec.CycleIndex = cycleIndex;
    rec.RunningMean = 0.0;
    rec.SlidingAverage = 0.0;
    // The record is written at the current count, and the count is incremented only afterwards.
    list[static_cast<std::size_t>(count)] = rec;
    const int J = ++count;

    if (J >= kSlidingWidth) {
        double sum = 0.0;
        // Seeds lo and hi with the oldest of the five, so exactly one minimum and one maximum are
        // removed. For example, symmetries 1.0, 1.2, 0.8, 3.0, 1.1 give (7.1 - 0.8 - 3.0) / 3 =
        // 1.1, stored on record J - 3.
        double lo = list[static_cast<std::size_t>(J - kSlidingWidth)].Symmetry, hi = lo;
        for (int k = J - kSlidingWidth; k < J; ++k) {
            const double v = list[static_cast<std::size_t>(k)].Symmetry;
            sum += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        list[static_cast<std::size_t>(J - 3)].SlidingAverage = (sum - lo - hi) / 3.0;
    }
    // From the third record on, the record three back gets a running mean. It is -1 when the
    // current call measures the averaged cycle.
    if (J > 2) {
        TST& centre = list[static_cast<std::size_t>(J - 3)];
        if (cycleIndex == -1) {
            centre.RunningMean = -1.0;
        } else {
            double sum = 0.0;
            int positives = 0;
            for (int k = 0; k <= J - 3; ++k) {
                const double v = list[static_cast<std::size_t>(k)].SlidingAverage;
                // Only positive sliding averages count, so records 0 and 1, and those not yet
                // averaged (still 0), are left out. With none positive the mean is 0.
                if (v > 0.0) {
                    sum += v;
                    ++positives;
                }
            }
            centre.RunningMean = positives > 0 ? sum / positives : 0.0;
        }
    }
}

namespace {

struct TSeriesStats {
    long double mean = 0, stdDev = 0;
    double current = 0;
};

// With four or fewer records all fields stay zero.
TSeriesStats seriesStatistics(const TDynTST& list, int count) {
    TSeriesStats out;
    count = std::min(count, static_cast<int>(list.size()));
    if (count <= 4) return out;
    // Sliding averages exist for records 2 .. count - 3.
    int lastIndex = count - 3;
    std::optional<double> averagedSymmetry;
    // When the averaged cycle's record is last, one fewer sliding average is used. For count 8
    // that is records 2..4 instead of 2..5.
    if (list[static_cast<std::size_t>(count - 1)].CycleIndex == -1) {
        averagedSymmetry = list[static_cast<std::size_t>(count - 1)].Symmetry;
        --lastIndex;
    }
    std::vector<long double> values;
    for (int k = 2; k <= lastIndex; ++k) values.push_back(list[static_cast<std::size_t>(k)].SlidingAverage);
    if (values.empty()) {
        // With no sliding averages, the mean falls back to the averaged cycle's own symmetry if
        // there is one. The deviation and current value stay 0.
        if (averagedSymmetry) out.mean = *averagedSymmetry;
        return out;
    }
    long double sum = 0;
    for (long double v : values) sum += v;
    out.mean = sum / values.size();
    if (values.size() > 1) {
        long double sq = 0;
        for (long double v : values) sq += (v - out.mean) * (v - out.mean);
        // Sample standard deviation, dividing by n - 1. A single value leaves it 0.
        out.stdDev = std::sqrt(sq / (values.size() - 1));
    }
    out.current = static_cast<double>(values.back());
    return out;
}

}  // namespace

TSymmStatistics TParamsManager::symmetryStatistics() const {
    TSymmStatistics out;
    // Only the fields of the selected mode are filled. tkNotFound returns all zeros.
    if (tMode_ == tkPositive) {
        const TSeriesStats s = seriesStatistics(positive_, positiveCount_);
        out.positiveMean = s.mean;
        out.positiveStdDev = s.stdDev;
        out.current = s.current;
    } else if (tMode_ == tkNegative) {
        const TSeriesStats s = seriesStatistics(negative_, negativeCount_);
        out.negativeMean = s.mean;
        out.negativeStdDev = s.stdDev;
        out.current = s.current;
    }
    return out;
}

// Each reference or accepted cycle contributes the distance from its start to the next cycle's
// start, whatever that cycle's status. The last counted cycle has no successor and is skipped.
long double heartRateVariability(const TDynArrCycle& cycles, int count, double dt, double& meanRate,
                                 double& currentRate) {
    meanRate = 0.0;
    currentRate = 0.0;
    count = std::min(count, static_cast<int>(cycles.size()));
    long double sum = 0;
    int used = 0;
    // Starting at the int extremes lets the first interval set both the shortest and the longest.
    int shortest = INT_MAX, longest = INT_MIN, lastLength = 0;
    for (int j = 0; j + 1 < count; ++j) {
        const TCycle& c = cycles[static_cast<std::size_t>(j)];
        if (c.CycleStatus != csReference && c.CycleStatus != csAccepted) continue;
        const int d = cycles[static_cast<std::size_t>(j + 1)].Start - c.Start;
        sum += d;
        ++used;
        shortest = std::min(shortest, d);
        longest = std::max(longest, d);
        lastLength = d;
    }
    if (used == 0) return 0.0L;
    // The current rate comes from the last interval used. For example, 400 samples at dt = 1/500
    // is 0.8 s, or 75 beats per minute.
    if (lastLength > 0 && dt > 0.0) currentRate = 60.0 / (lastLength * dt);
    const long double mean = sum / used;
    if (!(mean > 0)) return 0.0L;
    if (dt > 0.0) meanRate = static_cast<double>(60.0L / (mean * dt));
    // Variability is the larger distance of the extremes from the mean, as a percentage of the
    // mean. Intervals 380, 400, 420 give a spread of 20 and 5%.
    const long double spread = std::max(std::fabs(longest - mean), std::fabs(shortest - mean));
    return spread / mean * 100.0L;
}

}  // namespace strovel
