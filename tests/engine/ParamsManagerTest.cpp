#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/Numeric.h"
#include "engine/core/TParamsManager.h"

using namespace strovel;

namespace {

constexpr double kDt = 0.002;  // 90 ms = 45 samples
constexpr int kLead = 45;
constexpr int kStart = 100;    // cycle start in the signal
constexpr int kLength = 400;   // samples up to the next cycle
constexpr int kSMark = 40;
constexpr int kE = kSMark + kLead;  // cycle offset of trajectory index 0
constexpr int kPeak = 200;          // T peak, cycle offset

TDynArrDbl signalOf(int size, const std::function<double(int)>& atCycleOffset, int start = kStart) {
    TDynArrDbl s(static_cast<std::size_t>(size));
    for (int k = 0; k < size; ++k) s[static_cast<std::size_t>(k)] = atCycleOffset(k - start);
    return s;
}

constexpr int kHalf = 30;  // samples of each half of a T wave

// T wave of raised-cosine halves of kHalf samples: up by `rise` to kPeak, then
// down by `fall`. Equal halves scaled by height have slopes in the ratio of the
// heights, whatever the smoothing does to them.
std::function<double(int)> bump(double rise, double fall) {
    return [=](int k) {
        const double pi = std::acos(-1.0);
        if (k < kPeak - kHalf) return 0.0;
        if (k <= kPeak) return rise * (1 - std::cos(pi * (k - kPeak + kHalf) / kHalf)) / 2;
        if (k <= kPeak + kHalf) return rise - fall * (1 - std::cos(pi * (k - kPeak) / kHalf)) / 2;
        return rise - fall;
    };
}

std::function<double(int)> gaussian(double height, double sigma) {
    return [=](int k) { return height * std::exp(-(k - kPeak) * (k - kPeak) / (2 * sigma * sigma)); };
}

TParamsManager freshManager(int capacity = 50) {
    TParamsManager m;
    m.reset(capacity);
    return m;
}

// One cycle of the standard layout, T peak at kPeak.
void measureCycle(TParamsManager& m, const TDynArrDbl& s, int selector, int cycleIndex = 0) {
    m.measure(s, kStart, selector, cycleIndex, kDt, 0.0, true, kStart + kLength, kPeak, kSMark);
}

// Positive-T cycle of the given symmetry.
void measureSymmetry(TParamsManager& m, double symmetry, int cycleIndex) {
    measureCycle(m, signalOf(1000, bump(symmetry, 1.0)), tkPositive, cycleIndex);
}

const TST& lastRecord(const TParamsManager& m, int selector) {
    return selector == tkPositive ? m.positiveList()[m.positiveCount() - 1]
                                  : m.negativeList()[m.negativeCount() - 1];
}

}  // namespace

// ---- Symmetry of whole cycles -------------------------------------------------

struct SymmetryCase {
    std::string name;
    int selector;
    double firstHeight, secondHeight;  // of the half before and after the peak
    double expected;
};

void PrintTo(const SymmetryCase& c, std::ostream* os) { *os << c.name; }

class ParamsManagerSymmetry : public testing::TestWithParam<SymmetryCase> {};

TEST_P(ParamsManagerSymmetry, RatioOfSteepestSlopes) {
    const SymmetryCase& c = GetParam();
    // A negative T is the same wave upside down: it falls first, then rises.
    const double sign = c.selector == tkPositive ? 1.0 : -1.0;
    const auto shape = bump(c.firstHeight, c.secondHeight);
    TParamsManager m = freshManager();
    measureCycle(m, signalOf(1000, [&](int k) { return sign * shape(k); }), c.selector);
    ASSERT_EQ(c.selector == tkPositive ? m.positiveCount() : m.negativeCount(), 1);
    ASSERT_EQ(c.selector == tkPositive ? m.negativeCount() : m.positiveCount(), 0);
    const TST& r = lastRecord(m, c.selector);
    EXPECT_NEAR(r.Symmetry, c.expected, 1e-9);
    // 0-based trajectory indices: the steepest points are the middles of the halves.
    EXPECT_EQ(r.TPeakIndex, kPeak - kE);
    const int firstSlope = c.selector == tkPositive ? r.RiseIndex : r.FallIndex;
    const int secondSlope = c.selector == tkPositive ? r.FallIndex : r.RiseIndex;
    EXPECT_EQ(firstSlope, kPeak - kHalf / 2 - kE);
    EXPECT_EQ(secondSlope, kPeak + kHalf / 2 - kE);
}

INSTANTIATE_TEST_SUITE_P(ParamsManager, ParamsManagerSymmetry,
                         testing::Values(SymmetryCase{"PositiveMirror", tkPositive, 0.5, 0.5, 1.0},
                                         SymmetryCase{"PositiveSteepRise", tkPositive, 0.6, 0.4, 1.5},
                                         SymmetryCase{"PositiveSteepFall", tkPositive, 0.3, 0.6, 0.5},
                                         SymmetryCase{"NegativeMirror", tkNegative, 0.5, 0.5, 1.0},
                                         SymmetryCase{"NegativeSteepFall", tkNegative, 0.8, 0.4, 2.0},
                                         SymmetryCase{"NegativeSteepRise", tkNegative, 0.25, 0.5, 0.5}),
                         [](const testing::TestParamInfo<SymmetryCase>& i) { return i.param.name; });

TEST(ParamsManagerSymmetry, GaussianWaveIsSymmetricWithMirroredSlopeIndices) {
    for (int selector : {0, 1}) {
        const double sign = selector == tkPositive ? 1.0 : -1.0;
        TParamsManager m = freshManager();
        measureCycle(m, signalOf(1000, [&](int k) { return sign * gaussian(0.4, 12)(k); }), selector);
        const TST& r = lastRecord(m, selector);
        EXPECT_NEAR(r.Symmetry, 1.0, 1e-9) << "selector " << selector;
        EXPECT_EQ(r.RiseIndex + r.FallIndex, 2 * r.TPeakIndex) << "selector " << selector;
    }
}

// ---- Symmetry on a given trajectory ---------------------------------------------

struct TrajectoryCase {
    std::string name;
    std::vector<double> x, y;
    int t;
    double expected;
    int fallIndex, riseIndex;
};

namespace {

// Trajectory that starts on the steep tail of S (x = 10 at its first point),
// then a flat stretch, a linear T rise of slope `rise` up to position 30 and a
// fall of slope 2.
TrajectoryCase sTailThenT(std::string name, bool steadyRise, double expected, int riseIndex) {
    TrajectoryCase c{std::move(name), {}, {}, 29, expected, 30, riseIndex};
    const double head[] = {10, 8, 6, 4, 2};
    const double headY[] = {-20, -12, -6, -2, 0};
    for (int p = 1; p <= 40; ++p) {
        double x = 0, y = 0;
        if (p <= 5) {
            x = head[p - 1];
            y = headY[p - 1];
        } else if (p >= 15 && p <= 30) {
            x = p == 30 ? 0.5 : (steadyRise || p % 2 ? 1.0 : 0.8);
            y = p - 14;
        } else if (p > 30 && p <= 38) {
            x = -2;
            y = 16 - 2 * (p - 30);
        }
        c.x.push_back(x);
        c.y.push_back(y);
    }
    return c;
}

}  // namespace

void PrintTo(const TrajectoryCase& c, std::ostream* os) { *os << c.name; }

class ParamsManagerTrajectorySymmetry : public testing::TestWithParam<TrajectoryCase> {};

TEST_P(ParamsManagerTrajectorySymmetry, SlopesAndIndices) {
    const TrajectoryCase& c = GetParam();
    const TSymmetry s = tWaveSymmetry(c.x, c.y, c.t, 0.0);
    EXPECT_NEAR(s.symmetry, c.expected, 1e-9);
    EXPECT_EQ(s.fallIndex, c.fallIndex);
    EXPECT_EQ(s.riseIndex, c.riseIndex);
}

INSTANTIATE_TEST_SUITE_P(
    ParamsManager, ParamsManagerTrajectorySymmetry,
    testing::Values(
        // The rise found at the first point is the S tail; the steady T rise replaces it.
        sTailThenT("RefinedPastSTail", true, 0.5, 14),
        // The T rise wobbles more than 1 % of the slope range: the first point stays.
        sTailThenT("NoSteadyRiseKeepsFirstPoint", false, 5.0, 0),
        // Negative T with no rise after the trough: the zero slope is taken as 0.001,
        // and the last point is not searched for the rise.
        TrajectoryCase{"NegativeWithoutRise",
                       {0, -1, -3, -2, -1, 0, 0, 0, 0, 0, -0.5, -0.5, -0.5, -0.5, -0.5, -0.5, -0.5, -0.5, -0.5, 5},
                       {0, 0, 0, 0, 0, 0, 0, 0, 0, -5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                       9,
                       3000.0,
                       2,
                       9},
        // Positive T with nothing falling after the peak.
        TrajectoryCase{"PositiveWithoutFall",
                       {0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0},
                       {0, 0, 1, 3, 4, 5, 5, 5, 5, 5, 5, 5},
                       5,
                       2000.0,
                       5,
                       3}),
    [](const testing::TestParamInfo<TrajectoryCase>& i) { return i.param.name; });

// ---- Trajectory geometry --------------------------------------------------------

struct GeometryCase {
    std::string name;
    int signalSize, start, next;
    int expectedPoints;
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class ParamsManagerTrajectory : public testing::TestWithParam<GeometryCase> {};

TEST_P(ParamsManagerTrajectory, PointJIsSampleEPlusJ) {
    const GeometryCase& c = GetParam();
    // A parabola: the seven-point derivative and the centred means are exact on it,
    // so any misalignment of the lines shows as a shifted value.
    auto f = [](int k) { return 0.01 * k * k; };
    TDynArrDbl s(static_cast<std::size_t>(c.signalSize));
    for (int k = 0; k < c.signalSize; ++k) s[static_cast<std::size_t>(k)] = f(k);
    TParamsManager m = freshManager();
    m.measure(s, c.start, tkPositive, 7, kDt, -1.0, true, c.next, kE + 50, kSMark);
    ASSERT_EQ(m.positiveCount(), 1);
    const TST& r = m.positiveList()[0];
    ASSERT_EQ(static_cast<int>(r.X.size()), c.expectedPoints);
    ASSERT_EQ(r.Y.size(), r.X.size());
    EXPECT_EQ(r.StartIndex, 0);
    EXPECT_EQ(r.TPeakIndex, 50);
    EXPECT_EQ(r.CycleIndex, 7);
    EXPECT_EQ(r.IsoValid, 1);
    EXPECT_EQ(r.IsoLevel, -1.0);
    for (int j = 0; j < c.expectedPoints; ++j) {
        const int k = c.start + kE + j;
        ASSERT_NEAR(r.Y[static_cast<std::size_t>(j)], f(k), 1e-9) << j;
        ASSERT_NEAR(r.X[static_cast<std::size_t>(j)], 0.02 * k, 1e-9) << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ParamsManager, ParamsManagerTrajectory,
    testing::Values(
        // As many points as samples, less the 75 before e - 10.
        GeometryCase{"WithinSignal", 1000, 100, 500, 400 - 75},
        // The averaged cycle: the signal ends 20 points short, and 20 more are dropped.
        GeometryCase{"AveragedCycle", 400, 0, 400, 400 - 20 - 20 - 75},
        GeometryCase{"CycleAtSignalEnd", 800, 500, 900, 300 - 20 - 20 - 75}),
    [](const testing::TestParamInfo<GeometryCase>& i) { return i.param.name; });

TEST(ParamsManagerTrajectory, EarlierCyclesDoNotLeakIntoTheTrajectory) {
    const TDynArrDbl s =
        signalOf(2000, [](int k) { return std::sin(0.05 * k) + 0.3 * std::sin(0.31 * k) + 0.01 * k; }, 0);
    auto measureAt = [&](TParamsManager& m, int start, int index) {
        m.measure(s, start, tkPositive, index, kDt, 0.0, true, start + kLength, kPeak, kSMark);
    };
    TParamsManager alone = freshManager();
    measureAt(alone, 900, 0);
    TParamsManager after = freshManager();
    measureAt(after, 100, 0);
    measureAt(after, 500, 1);
    measureAt(after, 900, 2);
    ASSERT_EQ(after.positiveCount(), 3);
    const TST& a = alone.positiveList()[0];
    const TST& b = after.positiveList()[2];
    ASSERT_EQ(a.X.size(), b.X.size());
    for (std::size_t j = 0; j < a.X.size(); ++j) {
        ASSERT_EQ(a.X[j], b.X[j]) << j;
        ASSERT_EQ(a.Y[j], b.Y[j]) << j;
    }
    EXPECT_EQ(a.Symmetry, b.Symmetry);
}

// ---- Cycles that give no record -------------------------------------------------

struct SkipCase {
    std::string name;
    int signalSize, start, next, tMark, sMark;
    double dt;
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class ParamsManagerSkips : public testing::TestWithParam<SkipCase> {};

TEST_P(ParamsManagerSkips, NothingRecorded) {
    const SkipCase& c = GetParam();
    TParamsManager m = freshManager();
    const TDynArrDbl s = signalOf(c.signalSize, bump(0.5, 0.5));
    m.measure(s, c.start, tkPositive, 0, c.dt, 0.0, true, c.next, c.tMark, c.sMark);
    EXPECT_EQ(m.positiveCount(), 0);
    EXPECT_EQ(m.negativeCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ParamsManager, ParamsManagerSkips,
    testing::Values(SkipCase{"TAtTrajectoryStart", 1000, kStart, kStart + kLength, kE, kSMark, kDt},
                    SkipCase{"TBeforeTrajectoryStart", 1000, kStart, kStart + kLength, kE - 5, kSMark, kDt},
                    SkipCase{"NoSMark", 1000, kStart, kStart + kLength, kPeak, -1, kDt},
                    SkipCase{"NoTMark", 1000, kStart, kStart + kLength, -1, kSMark, kDt},
                    SkipCase{"TBeyondCollectedPoints", 1000, kStart, kStart + kLength, 420, kSMark, kDt},
                    SkipCase{"TBeyondShortSignal", 400, kStart, kStart + kLength, 275, kSMark, kDt},
                    SkipCase{"FewerThan21Samples", 15, 0, 15, 14, 2, 0.009},
                    SkipCase{"StartBeyondSignal", 1000, 2000, 2400, kPeak, kSMark, kDt},
                    SkipCase{"NextStartNotAfterStart", 1000, kStart, kStart, kPeak, kSMark, kDt},
                    // e - 10 lies before the cycle start.
                    SkipCase{"TrajectoryBeforeCycle", 1000, kStart, kStart + kLength, 30, 2, 0.1},
                    SkipCase{"ZeroSamplePeriod", 1000, kStart, kStart + kLength, kPeak, kSMark, 0.0}),
    [](const testing::TestParamInfo<SkipCase>& i) { return i.param.name; });

TEST(ParamsManagerSkips, SelectorOtherThanPositiveOrNegativeIsAnError) {
    TParamsManager m = freshManager();
    const TDynArrDbl s = signalOf(1000, bump(0.5, 0.5));
    try {
        measureCycle(m, s, tkNotFound);
        FAIL() << "no error";
    } catch (const EEngineError& e) {
        EXPECT_STREQ(e.what(), "ArrSelect = tFlat");
    }
    EXPECT_EQ(m.positiveCount(), 0);
    EXPECT_EQ(m.negativeCount(), 0);
}

TEST(ParamsManagerSkips, FullListTakesNoMoreRecords) {
    TParamsManager m = freshManager(2);
    const TDynArrDbl s = signalOf(1000, bump(0.5, 0.5));
    for (int c = 0; c < 4; ++c) measureCycle(m, s, tkPositive, c);
    EXPECT_EQ(m.positiveCount(), 2);
    EXPECT_EQ(m.positiveList().size(), 2u);
    EXPECT_EQ(m.positiveList()[1].CycleIndex, 1);

    m.reset(0);
    measureCycle(m, s, tkNegative);
    EXPECT_EQ(m.negativeCount(), 0);
}

// ---- Sliding averages, running means, statistics --------------------------------

TEST(ParamsManagerSeries, SlidingAveragesAndRunningMeans) {
    TParamsManager m = freshManager();
    const double symmetries[] = {1, 1.5, 2, 0.8, 1.2, 0.7, 1.8};
    for (int c = 0; c < 7; ++c) measureSymmetry(m, symmetries[c], c);
    ASSERT_EQ(m.positiveCount(), 7);
    const TDynTST& l = m.positiveList();
    for (int c = 0; c < 7; ++c) ASSERT_NEAR(l[c].Symmetry, symmetries[c], 1e-9);

    // Five neighbours without their smallest and largest, centred.
    const double expectedSliding[] = {0, 0, 3.7 / 3, 3.5 / 3, 3.8 / 3, 0, 0};
    // Mean of the positive sliding averages up to the record; the last two are not reached yet.
    const double expectedRunning[] = {0, 0, 3.7 / 3, 7.2 / 6, 11.0 / 9, 0, 0};
    for (int c = 0; c < 7; ++c) {
        EXPECT_NEAR(l[c].SlidingAverage, expectedSliding[c], 1e-9) << c;
        EXPECT_NEAR(l[c].RunningMean, expectedRunning[c], 1e-9) << c;
    }
    TSymmStatistics s = m.symmetryStatistics();
    EXPECT_NEAR(static_cast<double>(s.positiveMean), 11.0 / 9, 1e-9);
    EXPECT_NEAR(static_cast<double>(s.positiveStdDev), std::sqrt(21.0) / 90, 1e-9);
    EXPECT_NEAR(s.current, 3.8 / 3, 1e-9);
    EXPECT_EQ(s.negativeMean, 0);
    EXPECT_EQ(s.negativeStdDev, 0);

    // The averaged cycle (symmetry 1.6) closes the list: its neighbour two back gets
    // a sliding average and -1 as running mean, and the statistics ignore both.
    measureSymmetry(m, 1.6, -1);
    ASSERT_EQ(m.positiveCount(), 8);
    EXPECT_NEAR(l[5].SlidingAverage, 3.6 / 3, 1e-9);
    EXPECT_EQ(l[5].RunningMean, -1.0);
    EXPECT_EQ(l[7].RunningMean, 0.0);
    EXPECT_EQ(l[7].CycleIndex, -1);
    s = m.symmetryStatistics();
    EXPECT_NEAR(static_cast<double>(s.positiveMean), 11.0 / 9, 1e-9);
    EXPECT_NEAR(static_cast<double>(s.positiveStdDev), std::sqrt(21.0) / 90, 1e-9);
    EXPECT_NEAR(s.current, 3.8 / 3, 1e-9);
}

TEST(ParamsManagerSeries, FourRecordsGiveNothingThenAveragedCycleGivesItsSymmetry) {
    TParamsManager m = freshManager();
    for (int c = 0; c < 4; ++c) measureSymmetry(m, 1.0 + 0.2 * c, c);
    ASSERT_EQ(m.positiveCount(), 4);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.positiveList()[c].SlidingAverage, 0.0);
    TSymmStatistics s = m.symmetryStatistics();
    EXPECT_EQ(s.positiveMean, 0);
    EXPECT_EQ(s.positiveStdDev, 0);
    EXPECT_EQ(s.current, 0);

    measureSymmetry(m, 1.3, -1);
    s = m.symmetryStatistics();
    EXPECT_NEAR(static_cast<double>(s.positiveMean), 1.3, 1e-9);
    EXPECT_EQ(s.positiveStdDev, 0);
    EXPECT_EQ(s.current, 0);
}

TEST(ParamsManagerSeries, StatisticsFollowTheTMode) {
    TParamsManager m = freshManager();
    for (int c = 0; c < 6; ++c) {
        measureSymmetry(m, 1.0 + 0.1 * c, c);
        const auto negative = bump(0.5, 1.0 - 0.1 * c);
        measureCycle(m, signalOf(1000, [&](int k) { return -negative(k); }), tkNegative, c);
    }
    ASSERT_EQ(m.positiveCount(), 6);
    ASSERT_EQ(m.negativeCount(), 6);
    auto meanOf23 = [](const TDynTST& l) { return (l[2].SlidingAverage + l[3].SlidingAverage) / 2; };
    auto devOf23 = [](const TDynTST& l) { return std::fabs(l[2].SlidingAverage - l[3].SlidingAverage) / std::sqrt(2.0); };

    TSymmStatistics s = m.symmetryStatistics();  // mode 0 after reset
    EXPECT_NEAR(static_cast<double>(s.positiveMean), meanOf23(m.positiveList()), 1e-12);
    EXPECT_NEAR(static_cast<double>(s.positiveStdDev), devOf23(m.positiveList()), 1e-12);
    EXPECT_EQ(s.current, m.positiveList()[3].SlidingAverage);
    EXPECT_EQ(s.negativeMean, 0);

    m.setTMode(tkNegative);
    s = m.symmetryStatistics();
    EXPECT_EQ(s.positiveMean, 0);
    EXPECT_NEAR(static_cast<double>(s.negativeMean), meanOf23(m.negativeList()), 1e-12);
    EXPECT_NEAR(static_cast<double>(s.negativeStdDev), devOf23(m.negativeList()), 1e-12);
    EXPECT_EQ(s.current, m.negativeList()[3].SlidingAverage);
    EXPECT_GT(s.negativeStdDev, 0);

    m.setTMode(tkNotFound);
    s = m.symmetryStatistics();
    EXPECT_EQ(s.positiveMean, 0);
    EXPECT_EQ(s.negativeMean, 0);
    EXPECT_EQ(s.current, 0);
}

// ---- T mode of the averaged cycle -----------------------------------------------

TEST(ParamsManagerTMode, FromAveragedCycle) {
    struct Case {
        const char* name;
        int samples, tMark;
        double atT, iso;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"NoSamples", 0, 5, 0.0, 0.0, tkPositive},
        {"NoTMark", 10, -1, 0.0, 0.0, tkNotFound},
        {"TMarkPastSamples", 10, 10, 0.0, 0.0, tkNotFound},
        {"AboveIsoline", 10, 5, 0.3, 0.1, tkPositive},
        {"OnIsoline", 10, 5, 0.1, 0.1, tkNegative},
        {"BelowIsoline", 10, 5, -0.2, 0.1, tkNegative},
    };
    for (const Case& c : cases) {
        TCycle av;
        av.Samples = TDynArrDbl(static_cast<std::size_t>(c.samples));
        if (c.tMark >= 0 && c.tMark < c.samples) av.Samples[static_cast<std::size_t>(c.tMark)] = c.atT;
        av.Points[cpT] = c.tMark;
        av.IsoBefore = c.iso;
        TParamsManager m = freshManager();
        m.setTMode(c.expected == tkNotFound ? tkPositive : tkNotFound);  // a different mode before
        m.setTModeFromAveraged(av);
        EXPECT_EQ(m.tMode(), c.expected) << c.name;
    }
}

// ---- Heart-rate variability -----------------------------------------------------

TEST(ParamsManagerHrv, SpreadOfAcceptedCycleLengths) {
    struct Case {
        const char* name;
        std::vector<int> starts;
        std::vector<std::uint8_t> statuses;
        int count;
        double variability, meanRate, currentRate;
    };
    const Case cases[] = {
        // Equal lengths of 100 samples at 2 ms: 300 bpm, no variability.
        {"EqualLengths", {0, 100, 200, 300, 400}, {2, 1, 2, 2, 2}, 5, 0.0, 300.0, 300.0},
        // Lengths 100, 120, (80 discarded), 100; the last cycle has no end. Mean 320/3,
        // widest deviation 120 - 320/3 = 40/3, i.e. 12.5 %; 60 / (320/3 * 0.002) = 281.25.
        {"DiscardedAndLastLeftOut", {0, 100, 220, 300, 400}, {2, 1, 3, 2, 2}, 5, 12.5, 281.25, 300.0},
        // A count past the array uses what exists: lengths 100 and 150, mean 125.
        {"CountPastArray", {0, 100, 250}, {2, 2, 2}, 10, 20.0, 240.0, 200.0},
        {"NoAcceptedCycle", {0, 100, 200}, {3, 0, 3}, 3, 0.0, 0.0, 0.0},
        {"NoCycles", {}, {}, 0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        TDynArrCycle cycles(c.starts.size());
        for (std::size_t j = 0; j < c.starts.size(); ++j) {
            cycles[j].Start = c.starts[j];
            cycles[j].CycleStatus = c.statuses[j];
        }
        double meanRate = -1, currentRate = -1;
        const long double v = heartRateVariability(cycles, c.count, kDt, meanRate, currentRate);
        EXPECT_NEAR(static_cast<double>(v), c.variability, 1e-9) << c.name;
        EXPECT_NEAR(meanRate, c.meanRate, 1e-9) << c.name;
        EXPECT_NEAR(currentRate, c.currentRate, 1e-9) << c.name;
    }
}
