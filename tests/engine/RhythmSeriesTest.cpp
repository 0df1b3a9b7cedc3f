// The NN series: artefact correction, histograms and time-domain figures.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/RhythmSeries.h"

using namespace strovel;

namespace {

std::vector<double> repeat(double v, int n) { return std::vector<double>(static_cast<std::size_t>(n), v); }

}  // namespace

struct CorrectionCase {
    const char* name;
    std::vector<double> in;
    int passes;
    std::vector<double> expected;
    bool replaced;
};

// Hand-computed. An outlier at an end has the pass's mean as its missing neighbour;
// with all other values equal the second pass still finds the first pass's
// replacement outside the narrowed band and halves it again.
TEST(RhythmSeries, ArtefactCorrectionReplacesOutliersByTheirNeighboursLine) {
    auto startOutlier = repeat(800, 20);
    startOutlier[0] = 2400;  // mean 880, sd 357.8: band ends at 1953
    auto afterOnePass = repeat(800, 20);
    afterOnePass[0] = (880 + 800) / 2.0;
    auto afterTwoPasses = repeat(800, 20);
    afterTwoPasses[0] = (802 + 800) / 2.0;  // mean 802, sd 8.9: 840 lies above 828.8

    auto endOutlier = repeat(800, 20);
    endOutlier[19] = 2400;
    auto endFixed = repeat(800, 20);
    endFixed[19] = 840;

    // Two neighbouring outliers between 790 and 820: on the line at 1/3 and 2/3.
    std::vector<double> pair{800, 810, 790, 3000, 3100, 820, 800, 810, 790, 800, 805, 795,
                             800, 810, 790, 800, 805, 795, 800, 800, 810, 790, 800, 805};
    auto pairFixed = pair;
    pairFixed[3] = 800;
    pairFixed[4] = 810;

    const std::vector<CorrectionCase> cases{
        {"outlier first, one pass", startOutlier, 1, afterOnePass, true},
        {"outlier first, two passes", startOutlier, 2, afterTwoPasses, true},
        {"outlier last", endOutlier, 1, endFixed, true},
        {"two outliers together", pair, 1, pairFixed, true},
        {"no deviation: nothing out of band", repeat(812.5, 10), 3, repeat(812.5, 10), false},
        {"no passes", startOutlier, 0, startOutlier, false},
    };
    for (const auto& c : cases) {
        auto v = c.in;
        EXPECT_EQ(correctArtefacts(v, 3.0, c.passes), c.replaced) << c.name;
        ASSERT_EQ(v.size(), c.expected.size());
        for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], c.expected[i], 1e-9) << c.name << " at " << i;
    }
}

TEST(RhythmSeries, HistogramCountsOnlyThe300To1700msRangeInPercentOfIt) {
    // 299 and 1700 stay out; 300 opens class 0 and 1699.9 closes class 27.
    const std::vector<double> v{299, 300, 349.9, 350, 1699.9, 1700, 1800};
    const THistogram h = histogram50(v);
    EXPECT_DOUBLE_EQ(h.percent[0], 50.0);
    EXPECT_DOUBLE_EQ(h.percent[1], 25.0);
    EXPECT_DOUBLE_EQ(h.percent[27], 25.0);
    double sum = 0;
    for (double p : h.percent) sum += p;
    EXPECT_DOUBLE_EQ(sum, 100.0);
    EXPECT_DOUBLE_EQ(h.modeMs, 325.0);
    EXPECT_DOUBLE_EQ(h.modeAmplitude, 50.0);
}

TEST(RhythmSeries, ModeIsTheFirstOfEquallyFullClasses) {
    const THistogram h = histogram50(std::vector<double>{910, 780, 905, 790, 1020});
    EXPECT_DOUBLE_EQ(h.modeMs, 775.0);  // class 9 (750-800) before class 12 (900-950)
    EXPECT_DOUBLE_EQ(h.modeAmplitude, 40.0);
}

TEST(RhythmSeries, WithoutIntervalsInRangeModeIs325AndTriangularIndex0) {
    const std::vector<double> v{250, 1800, 2000};
    const THistogram h = histogram50(v);
    EXPECT_DOUBLE_EQ(h.modeMs, 325.0);
    EXPECT_DOUBLE_EQ(h.modeAmplitude, 0.0);
    for (double p : h.percent) EXPECT_EQ(p, 0.0);
    EXPECT_EQ(triangularIndex(v), 0.0);
}

TEST(RhythmSeries, TriangularIndexDividesAllIntervalsByTheFullest8msClass) {
    // 800 and 807.9 share class 62; intervals out of range still count in n.
    EXPECT_DOUBLE_EQ(triangularIndex(std::vector<double>{800, 807.9, 808, 299, 1700, 900}), 6.0 / 2.0);
}

TEST(RhythmSeries, TimeDomainFiguresOfAShortSeries) {
    const std::vector<double> v{800, 850, 780, 900};
    const TTimeDomain t = timeDomain(v);
    const double mean = (800 + 850 + 780 + 900) / 4.0;
    const double sd = std::sqrt((32.5 * 32.5 + 17.5 * 17.5 + 52.5 * 52.5 + 67.5 * 67.5) / 3.0);
    EXPECT_DOUBLE_EQ(t.mean, mean);
    EXPECT_NEAR(t.sd, sd, 1e-12);
    EXPECT_DOUBLE_EQ(t.heartRate, 60000.0 / mean);
    EXPECT_NEAR(t.rmssd, std::sqrt((50.0 * 50 + 70 * 70 + 120 * 120) / 3.0), 1e-12);
    EXPECT_DOUBLE_EQ(t.pnn50, 200.0 / 3.0);  // a difference of exactly 50 ms does not count
    EXPECT_NEAR(t.cv, sd / mean * 100.0, 1e-12);
    EXPECT_DOUBLE_EQ(t.variationRange, 120.0);
    EXPECT_DOUBLE_EQ(t.triangularIndex, 4.0);
}

TEST(RhythmSeries, StressIndexNeedsAPositiveModeAndRange) {
    EXPECT_NEAR(stressIndex(50, 825, 200), 50 / (2 * 0.825 * 0.2), 1e-9);
    EXPECT_EQ(stressIndex(100, 825, 0), 0.0);
    EXPECT_EQ(stressIndex(100, 0, 200), 0.0);
}
