/*
 * Works on the NN interval series in ms. meanAndSd feeds both the artefact correction and the
 * time-domain figures, and the two histograms share the 300 to 1700 ms range with 50 ms and 8 ms
 * classes. stressIndex takes AMo in percent with the mode and range in ms, the units that
 * THistogram and TTimeDomain hold.
 */
#include "engine/core/RhythmSeries.h"

#include <algorithm>
#include <cmath>

namespace strovel {

namespace {

constexpr double kRangeLowMs = 300.0;
constexpr double kRangeHighMs = 1700.0;

// The lower bound is included and the upper excluded: 300 counts, 1700 does not.
bool inRange(double v) { return v >= kRangeLowMs && v < kRangeHighMs; }

}  // namespace

TMeanSd meanAndSd(std::span<const double> v) {
    TMeanSd r;
    // Empty input gives a mean and sd of 0.
    if (v.empty()) return r;
    double sum = 0.0;
    for (double x : v) sum += x;
    r.mean = sum / static_cast<double>(v.size());
    if (v.size() < 2) return r;
    double sq = 0.0;
    for (double x : v) sq += (x - r.mean) * (x - r.mean);
    r.sd = std::sqrt(sq / static_cast<double>(v.size() - 1));
    return r;
}

bool correctArtefacts(std::vector<double>& v, double sigmaCount, int passes) {
    const auto n = static_cast<std::ptrdiff_t>(v.size());
    bool replaced = false;
    std::vector<char> inBand(v.size());
    // Each pass recomputes mean and sd from the series as corrected so far, so the band can narrow
    // from pass to pass. An empty series or zero passes return false.
    for (int pass = 0; pass < passes && n > 0; ++pass) {
        const TMeanSd ms = meanAndSd(v);
        const double lo = ms.mean - sigmaCount * ms.sd;
        const double hi = ms.mean + sigmaCount * ms.sd;
        // The in-band flags are fixed before any replacement, so values written in this pass
        // neither end nor extend a run.
        for (std::ptrdiff_t i = 0; i < n; ++i) inBand[i] = v[i] >= lo && v[i] <= hi;
        for (std::ptrdiff_t a = 0; a < n;) {
            if (inBand[a]) {
                ++a;
                continue;
            }
            std::ptrdiff_t b = a;
            while (b + 1 < n && !inBand[b + 1]) ++b;
            // Neighbours bracketing the run; the mean stands just outside the series.
            const std::ptrdiff_t p = a - 1, q = b + 1;
            const double vp = p >= 0 ? v[p] : ms.mean;
            const double vq = q < n ? v[q] : ms.mean;
            for (std::ptrdiff_t i = a; i <= b; ++i)
                v[i] = vp == vq ? vp : vp + (vq - vp) * static_cast<double>(i - p) / static_cast<double>(q - p);
            replaced = true;
            a = b + 1;
        }
    }
    return replaced;
}

THistogram histogram50(std::span<const double> v) {
    THistogram h;
    std::array<int, kHistogramClasses> counts{};
    int total = 0;
    for (double x : v) {
        if (!inRange(x)) continue;
        // The class is floor((x - 300) / 50), capped at the last class. For example, 825 ms falls
        // in class 10.
        const int c = std::min(static_cast<int>((x - kRangeLowMs) / 50.0), kHistogramClasses - 1);
        ++counts[c];
        ++total;
    }
    if (total == 0) return h;
    int mode = 0;
    for (int c = 0; c < kHistogramClasses; ++c) {
        h.percent[c] = counts[c] * 100.0 / total;
        // The strict comparison keeps the first of equally full classes as the mode.
        if (counts[c] > counts[mode]) mode = c;
    }
    // Class 10 gives 300 + 500 + 25 = 825 ms.
    h.modeMs = kRangeLowMs + 50.0 * mode + 25.0;
    h.modeAmplitude = h.percent[mode];
    return h;
}

double triangularIndex(std::span<const double> v) {
    constexpr int kClasses = 175;
    std::array<int, kClasses> counts{};
    for (double x : v)
        if (inRange(x)) ++counts[std::min(static_cast<int>((x - kRangeLowMs) / 8.0), kClasses - 1)];
    const int fullest = *std::max_element(counts.begin(), counts.end());
    return fullest == 0 ? 0.0 : static_cast<double>(v.size()) / fullest;
}

TTimeDomain timeDomain(std::span<const double> v) {
    TTimeDomain t;
    if (v.size() < 2) return t;
    const TMeanSd ms = meanAndSd(v);
    t.mean = ms.mean;
    t.sd = ms.sd;
    // For example, a mean of 800 ms gives 75 beats per minute.
    t.heartRate = 60000.0 / ms.mean;
    double sq = 0.0;
    int above50 = 0;
    // RMSSD and pNN50 use the n - 1 successive differences. pNN50 counts only differences strictly
    // above 50 ms in size.
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        const double diff = v[i + 1] - v[i];
        sq += diff * diff;
        if (std::fabs(diff) > 50.0) ++above50;
    }
    const auto diffs = static_cast<double>(v.size() - 1);
    t.rmssd = std::sqrt(sq / diffs);
    t.pnn50 = above50 * 100.0 / diffs;
    t.cv = ms.sd / ms.mean * 100.0;
    t.triangularIndex = triangularIndex(v);
    const auto [mn, mx] = std::minmax_element(v.begin(), v.end());
    t.variationRange = *mx - *mn;
    return t;
}

double stressIndex(double amoPercent, double modeMs, double variationRangeMs) {
    // NaN inputs also fail these tests and give 0. For example, AMo 50 %, Mo 825 ms and range 200
    // ms give 50 / (2 x 0.825 x 0.2), about 151.5.
    if (!(modeMs > 0) || !(variationRangeMs > 0)) return 0.0;
    return amoPercent / (2.0 * (modeMs / 1000.0) * (variationRangeMs / 1000.0));
}

}  // namespace strovel
