#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/core/Filters.h"
#include "engine/core/TPreprocessor.h"

using namespace strovel;

namespace {

double peakAfter(const std::vector<double>& v, std::size_t from) {
    double m = 0;
    for (std::size_t i = from; i < v.size(); ++i) m = std::max(m, std::fabs(v[i]));
    return m;
}

std::vector<double> filterSine(TSampleFilter::Kind kind, double rate, double freq) {
    TSampleFilter f;
    f.reset(kind);
    std::vector<double> out;
    for (int i = 0; i < static_cast<int>(rate * 2); ++i)
        out.push_back(f.step(std::sin(2 * std::numbers::pi * freq * i / rate)));
    return out;
}

}  // namespace

TEST(SampleFilter, ChoiceFollowsTheSampleRate) {
    struct Case {
        double rate;
        TSampleFilter::Kind kind;
    } cases[] = {{250, TSampleFilter::Kind::None},   {360, TSampleFilter::Kind::None},
                 {480, TSampleFilter::Kind::Taps39}, {500, TSampleFilter::Kind::Taps101},
                 {512, TSampleFilter::Kind::Taps101}, {1000, TSampleFilter::Kind::None}};
    for (const auto& c : cases) EXPECT_EQ(TSampleFilter::kindForPeriod(1.0 / c.rate), c.kind) << c.rate;
}

TEST(SampleFilter, ImpulseResponsesAreTheExactKernels) {
    const std::vector<int> h101Half = {0,    0,    0,    0,    0,    0,   -1,  -1,   -1,   -2,   -1,   0,    2,
                                       5,    8,    12,   14,   13,   9,   0,   -15,  -32,  -50,  -64,  -68,  -58,
                                       -31,  14,   73,   138,  195,  230, 228, 176,  70,   -85,  -272, -461, -616,
                                       -693, -653, -464, -110, 402,  1045, 1770, 2511, 3192, 3743, 4100, 4224};
    TSampleFilter f;
    f.reset(TSampleFilter::Kind::Taps101);
    double sum = 0;
    for (int k = 0; k < 101; ++k) {
        const double y = f.step(k == 0 ? 1.0 : 0.0);
        EXPECT_DOUBLE_EQ(y, h101Half[k <= 50 ? k : 100 - k] / 32768.0) << k;
        sum += y;
    }
    EXPECT_DOUBLE_EQ(sum, 1.0);
    EXPECT_EQ(f.step(0.0), 0.0);

    const std::vector<int> c39 = {153, 147, 131, 107, 78, 48, 21, 0, -14, -21, -22, -18, -12, -5, 0, 4, 5, 5, 4, 2};
    f.reset(TSampleFilter::Kind::Taps39);
    sum = 0;
    for (int k = 0; k < 39; ++k) {
        const double y = f.step(k == 0 ? 1.0 : 0.0);
        EXPECT_DOUBLE_EQ(y, c39[std::abs(k - 19)] / 1080.0) << k;
        sum += y;
    }
    EXPECT_NEAR(sum, 1073.0 / 1080.0, 1e-15);  // the divisor is not the taps' sum
}

TEST(SampleFilter, RemovesMainsAndKeepsTheEcgBand) {
    EXPECT_LT(peakAfter(filterSine(TSampleFilter::Kind::Taps101, 512, 50), 101), 0.001);
    EXPECT_LT(peakAfter(filterSine(TSampleFilter::Kind::Taps101, 500, 50), 101), 0.001);
    EXPECT_LT(peakAfter(filterSine(TSampleFilter::Kind::Taps39, 480, 50), 39), 0.001);
    EXPECT_GT(peakAfter(filterSine(TSampleFilter::Kind::Taps101, 512, 10), 101), 0.99);
    EXPECT_GT(peakAfter(filterSine(TSampleFilter::Kind::Taps39, 480, 10), 39), 0.98);
}

TEST(TrendRemover, LineLengthIsOddAndFirstOutputsAreZero) {
    EXPECT_EQ(TTrendRemover::lineLength(798, 1.0 / 500), 399);
    EXPECT_EQ(TTrendRemover::lineLength(798, 1.0 / 512), 409);
    EXPECT_EQ(TTrendRemover::lineLength(800, 1.0 / 500), 401);  // 400 is even

    TTrendRemover t;
    t.reset(399);
    for (int i = 0; i < 399; ++i) ASSERT_EQ(t.step(i, 5.0 + i), 0.0) << i;
    EXPECT_NE(t.step(399, 404.0), 0.0);
}

TEST(TrendRemover, RemovesOffsetAndSlopeAndKeepsAPulseDelayed) {
    const int n = 101;
    TTrendRemover t;
    t.reset(n);
    std::vector<double> out;
    for (int i = 0; i < 2000; ++i) {
        const double v = 3.0 + 0.01 * i + (i == 1000 ? 1.0 : 0.0);
        out.push_back(t.step(i, v));
    }
    for (int i = 2 * n; i < 2000; ++i) {
        if (i >= 1000 && i < 1000 + 2 * n) continue;
        EXPECT_NEAR(out[i], 0.0, 1e-9) << i;
    }
    // The pulse comes out N - 1 samples later, minus its share of the average.
    EXPECT_NEAR(out[1000 + n - 1], 1.0 - 1.0 / n, 1e-9);
}

// The running sums stand in for direct sums over whole lines; they must agree.
TEST(RunningSums, AgreeWithDirectComputation) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.2);
    const int len = 1024;
    TSlidingLine line;
    line.reset(len);
    std::vector<double> all(len, 0.0);
    for (int i = 0; i < 200000; ++i) {
        const double v = std::fabs(noise(rng)) * (i % 500 == 0 ? 40.0 : 1.0) + 1000.0 * (i > 100000);
        line.push(v);
        all.push_back(v);
        if (i % 997 != 0) continue;
        double s = 0, m = 0;
        for (std::size_t k = all.size() - len; k < all.size(); ++k) {
            s += all[k];
            m = std::max(m, all[k]);
        }
        ASSERT_EQ(line.max(), m) << i;
        ASSERT_NEAR(line.sum(), s, 1e-9 * std::max(1.0, std::fabs(s))) << i;
    }

    // Trend removal against its direct definition (mean over the whole line per sample).
    const int n = 409;
    TTrendRemover fast;
    fast.reset(n);
    std::vector<double> x(n, 0.0), means(n, 0.0);
    double meanSum = 0;
    for (int i = 0; i < 100000; ++i) {
        const double v = 500.0 * std::sin(i * 0.01) + noise(rng) + (i > 50000 ? 2000.0 : 0.0);
        x.push_back(v);
        double s = 0;
        for (std::size_t k = x.size() - n; k < x.size(); ++k) s += x[k];
        const double m = s / n;
        means.push_back(m);
        double expected = 0;
        if (i < n) {
            meanSum += m;
        } else {
            meanSum = meanSum + m - means[means.size() - 1 - n];
            expected = x[x.size() - n] - meanSum / n;
        }
        ASSERT_NEAR(fast.step(i, v), expected, 1e-9 * 2500.0) << i;
    }
}

TEST(RDetector, ConstantInputGivesNoFeatureAndNoPeaks) {
    const double dt = 1.0 / 512;
    TRDetector d;
    d.reset(dt, 0);
    for (int i = 0; i < 20 * 512; ++i) {
        const TDetection r = d.step(i, 0.0, 1.0);
        ASSERT_FALSE(r.found);
        ASSERT_EQ(r.feature, 0.0);
        if (i < 1024) ASSERT_EQ(r.threshold, 0.0) << "nothing before 2 s";
    }
}

TEST(RDetector, ThresholdStartsAtOneStepFrom0_2mV) {
    const double dt = 1.0 / 512;
    for (double scale : {1.0, 0.001220703125}) {
        TRDetector d;
        d.reset(dt, 10);
        TDetection r;
        for (int i = 0; i <= 1034; ++i) r = d.step(i, 0.0, scale);
        EXPECT_NEAR(r.threshold, (0.2 - 100 * dt) / scale, 1e-12 / scale);
    }
}

TEST(RDetector, FindsEachSpikeAtItsPeakAndHonoursTheRefractoryTime) {
    const double dt = 1.0 / 512;
    std::vector<double> x(30 * 512, 0.0);
    auto spike = [&](int at, double a) {
        for (int k = -6; k <= 6; ++k) x[at + k] += a * (1.0 - std::abs(k) / 7.0);
    };
    std::vector<int> expected;
    for (int at = 5 * 512; at < 28 * 512; at += 512) {
        spike(at, 1.0);
        expected.push_back(at);
    }
    // A second spike 0.2 s after one beat falls in the refractory time.
    spike(15 * 512 + 102, 1.0);
    TRDetector d;
    d.reset(dt, 0);
    std::vector<int> found;
    for (int i = 0; i < static_cast<int>(x.size()); ++i) {
        const TDetection r = d.step(i, x[i], 1.0);
        if (r.found) found.push_back(r.rIndex);
    }
    EXPECT_EQ(found, expected);
}

TEST(Preprocessor, ConstantInputPassesUnchangedAfterTheFirstMargin) {
    TPreprocessor pre;
    const double dt = 1.0 / 512, scale = 2.0;
    pre.reset(0, dt);
    EXPECT_EQ(pre.window(), 1024);
    EXPECT_EQ(pre.zone(), 819);
    EXPECT_EQ(pre.margin(), 102);
    std::vector<double> filtered(4000, 0.25), processed(4000, 0.0);
    int upTo = pre.margin();
    for (int s = 1; s <= 4000; ++s)
        if (pre.adaptiveBlockDue(s)) pre.adaptiveBlock(filtered.data(), s, upTo, processed.data(), scale);
    EXPECT_EQ(upTo, 102 + 4 * 819);
    for (int i = 0; i < 102; ++i) EXPECT_EQ(processed[i], 0.0);
    for (int i = 102; i < upTo; ++i) ASSERT_DOUBLE_EQ(processed[i], 0.5) << i;
}

namespace {

// Runs a detector over `x` (already filtered) and returns every step's verdict.
std::vector<TDetection> detectAll(const std::vector<double>& x, int startDelay = 0, double scale = 1.0) {
    TRDetector d;
    d.reset(1.0 / 512, startDelay);
    std::vector<TDetection> out;
    for (int i = 0; i < static_cast<int>(x.size()); ++i) out.push_back(d.step(i, x[i], scale));
    return out;
}

std::vector<int> foundPeaks(const std::vector<TDetection>& v) {
    std::vector<int> r;
    for (const auto& d : v)
        if (d.found) r.push_back(d.rIndex);
    return r;
}

}  // namespace

// At 512 Hz the feature line holds round(0.095 * 512) = 49 samples. A lone sample A
// gives A - A/49 while it sits in the middle (index 24 from the oldest) and
// 1.2 * A/49 (the negative mean, weighted 1.2) at the other 48 positions.
TEST(RDetector, FeatureOfALoneSampleIsTheMiddleMinusTheMeanWithNegativesWeighted) {
    const int at = 3000;
    const double a = 0.5;
    std::vector<double> x(at + 200, 0.0);
    x[at] = a;
    const auto v = detectAll(x);
    for (int i = at - 50; i < at + 100; ++i) {
        double expected = 0.0;
        if (i == at + 24)
            expected = a - a / 49;
        else if (i >= at && i < at + 49)
            expected = 1.2 * a / 49;
        EXPECT_NEAR(v[i].feature, expected, 1e-15) << "sample " << i - at << " after the spike";
    }
}

// With one lone sample every 0.5 s, the 2 s line holds four whole responses; the
// threshold has then settled on mean + 0.491 (max - mean) of the line. Before, it
// climbs by exactly 100 mV/s in input units (here 0.5 mV per unit).
TEST(RDetector, ThresholdClimbsAt100mVPerSecondAndSettlesAt0_491OfTheSpan) {
    const double scale = 0.5, a = 2.0;  // a: 1 mV
    const int first = 2000, period = 256;
    std::vector<double> x(first + 8 * period + 120, 0.0);
    for (int s = first; s < static_cast<int>(x.size()); s += period) x[s] = a;
    const auto v = detectAll(x, 0, scale);

    // The first middle-of-line feature lifts the candidate far above the threshold.
    const double step = 100.0 / 512 / scale;
    for (int i = first + 24; i < first + 26; ++i) EXPECT_NEAR(v[i].threshold - v[i - 1].threshold, step, 1e-12) << i;

    const double peak = a - a / 49, others = 1.2 * a / 49;
    const double mean = 4 * (peak + 48 * others) / 1024;
    const double settled = mean + 0.491 * (peak - mean);
    const int t = first + 7 * period + 100;  // responses of spikes 4..7 are whole in the line
    EXPECT_NEAR(v[t].threshold, settled, 1e-12);
    // Each lone sample is a beat at its own index.
    std::vector<int> expected;
    for (int s = first; s + 26 < static_cast<int>(x.size()); s += period)
        if (s + 24 >= 2048) expected.push_back(s);
    EXPECT_EQ(foundPeaks(v), expected);
}

// A crossing less than 1/3 s after the last R is ignored. A lone sample crosses when
// it reaches the middle of the feature line, 24 samples after it arrived, so a second
// one 146 samples (170 - 24) after a beat is ignored and one 148 samples after is not.
TEST(RDetector, CrossingsWithinAThirdOfASecondOfTheLastRAreIgnored) {
    struct Case {
        int gap;
        bool found;
    } cases[] = {{100, false}, {146, false}, {148, true}, {200, true}};
    for (const Case& c : cases) {
        std::vector<double> x(14 * 512, 0.0);
        for (int s = 2100; s < 13 * 512; s += 512) x[s] = 1.0;
        const int extra = 5 * 512 + 2100 - 2048 + c.gap;  // after the beat at 5 * 512 + 52
        x[extra] = 1.0;
        const auto peaks = foundPeaks(detectAll(x));
        const bool found = std::find(peaks.begin(), peaks.end(), extra) != peaks.end();
        EXPECT_EQ(found, c.found) << "gap " << c.gap;
        EXPECT_NE(std::find(peaks.begin(), peaks.end(), 5 * 512 + 52), peaks.end()) << "gap " << c.gap;
    }
}

// The detector is silent (threshold and feature 0) before 2 s plus the start delay
// and takes no decision before 4 s plus the start delay.
TEST(RDetector, StartDelayPostponesTheFeatureAndTheDecisions) {
    for (int delay : {0, 300}) {
        std::vector<double> x(6000, 0.0);
        const int tooEarly = 2048 + delay - 60;  // crosses and ends before 4 s + delay
        const int inTime = 2048 + delay + 10;
        x[tooEarly] = 1.0;
        x[inTime] = 1.0;
        x[1024 + delay - 30] = 1.0;  // enters nothing: before the detector starts
        const auto v = detectAll(x, delay);
        for (int i = 0; i < 1024 + delay; ++i) {
            ASSERT_EQ(v[i].threshold, 0.0) << delay << " " << i;
            ASSERT_EQ(v[i].feature, 0.0) << delay << " " << i;
        }
        EXPECT_NE(v[1024 + delay].threshold, 0.0) << delay;
        EXPECT_EQ(foundPeaks(v), std::vector<int>{inTime}) << delay;
    }
}

// Without the absolute threshold a value is kept unsmoothed when it stands out from
// its window by more than "Threshold" percent of the block's range. A block of
// 2 s of +-0.01 noise with a spike of 1.0 (range 1.02) and a bump of 0.1: at 3 %
// (0.031) the bump stands out and stays, at 20 % (0.204) it is averaged away.
TEST(Preprocessor, RelativeThresholdIsAPercentOfTheBlocksRange) {
    struct Case {
        double percent;
        bool bumpKept;
    } cases[] = {{3.0, true}, {20.0, false}};
    for (const Case& c : cases) {
        TPreprocessorSettings s;
        s.useAbsThreshold = false;
        s.thresholdPercent = c.percent;
        TPreprocessor pre(s);
        pre.reset(0, 1.0 / 512);
        const int w = pre.window();
        std::vector<double> filtered(w), processed(w, 0.0);
        for (int i = 0; i < w; ++i) filtered[i] = (i % 2) ? 0.01 : -0.01;
        const int spike = 300, bump = 600;
        filtered[spike] = 1.0;
        filtered[bump] = 0.1;
        int upTo = pre.margin();
        ASSERT_TRUE(pre.adaptiveBlockDue(w));
        pre.adaptiveBlock(filtered.data(), w, upTo, processed.data(), 1.0);
        EXPECT_EQ(upTo, pre.margin() + pre.zone());
        // Block position p lands at p (the margin M is both where the kept part starts
        // and where the processed signal resumes).
        EXPECT_NEAR(processed[spike], 1.0, 0.05) << c.percent;
        if (c.bumpKept)
            EXPECT_GT(processed[bump], 0.08) << c.percent;
        else
            EXPECT_LT(processed[bump], 0.03) << c.percent;
        EXPECT_LT(std::fabs(processed[450]), 0.005) << c.percent << ": the noise is smoothed";
    }
}

// When a run above the threshold ends (at s + 25 for a lone sample at s), the R is
// the largest of the last round(0.12 * 512) = 61 filtered samples but the newest
// round(0.01 * 512) = 5: positions s - 35 .. s + 20; of equal values the older
// wins. A sample B near A shows the bounds; B's own crossing falls in the refractory
// time and is ignored.
TEST(RDetector, PeakIsSearchedOver120msLeavingOutTheNewest10ms) {
    const int beat = 3124, a = beat + 150;  // A crosses 174 samples after the beat: in time
    struct Case {
        int bOffset;
        double b;
        int expected;
    } cases[] = {{-36, 1.5, a}, {-35, 1.5, a - 35}, {20, 1.5, a + 20}, {21, 1.5, a}, {10, 1.0, a}};
    for (const Case& c : cases) {
        std::vector<double> x(5000, 0.0);
        for (int s = 2100; s < 4800; s += 512) x[s] = 1.0;
        x[a] = 1.0;
        x[a + c.bOffset] = c.b;
        const auto peaks = foundPeaks(detectAll(x));
        const std::vector<int> around(std::lower_bound(peaks.begin(), peaks.end(), beat + 1),
                                      std::lower_bound(peaks.begin(), peaks.end(), beat + 400));
        EXPECT_EQ(around, std::vector<int>{c.expected}) << "B at " << c.bOffset;
    }
}
