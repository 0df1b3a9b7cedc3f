// The widget-free arithmetic of the shape charts, with hand-computed values.
#include <gtest/gtest.h>

#include "analysis/presentation/drawers/ShapeChartMath.h"
#include "analysis/presentation/drawers/TWaveModeRule.h"

namespace tessaryn::charts {
namespace {

// Both ends are compared within 1e-12, since the derived ends carry rounding.
void expectRange(const TRange& r, double lo, double hi) {
    EXPECT_NEAR(r.min, lo, 1e-12);
    EXPECT_NEAR(r.max, hi, 1e-12);
}

TEST(PhaseTrajectoryAxes, WidthIsStretchedByTheAspectAroundTheDataCentre) {
    // 280 x 100: a = 2.8 / 1.4 = 2; m = 0.2; hi = 2.2, lo = -0.2, shift = 0.5.
    const auto a = phaseTrajectoryAxes({0.0, 1.0}, {0.0, 1.0}, 280, 100);
    ASSERT_TRUE(a);
    expectRange(a->x, -0.7, 1.7);
    expectRange(a->y, -0.2, 1.2);
}

// With aspect 1, x is its span of 2 widened by a fifth of it, 0.4, on each side.
TEST(PhaseTrajectoryAxes, ChartOfHeightZeroUsesAspectOne) {
    const auto a = phaseTrajectoryAxes({-1.0, 1.0}, {0.0, 1.0}, 500, 0);
    ASSERT_TRUE(a);
    expectRange(a->x, -1.4, 1.4);
}

// A zero span on either axis gives an empty result, so the caller gets no new ranges.
TEST(PhaseTrajectoryAxes, ZeroSpanLeavesTheAxesAlone) {
    EXPECT_FALSE(phaseTrajectoryAxes({0.25, 0.25}, {0.0, 1.0}, 280, 100));
    EXPECT_FALSE(phaseTrajectoryAxes({0.0, 1.0}, {2.0, 2.0}, 280, 100));
}

TEST(STTrajectoryAxes, BottomAxisIsSymmetricAboutZeroAndCoversTheWiderSide) {
    struct Case {
        TRange x;
        int w, h;
        double f;
    };
    const Case cases[] = {
        {{0.1, 0.5}, 120, 100, 0.56},   // a = 1, b = 0.06: max(0.56, 0.04)
        {{-0.5, 0.1}, 240, 100, 1.09},  // a = 2, b = 0.09: max(0.29, 1.09)
        {{0.1, 0.5}, 999, 0, 0.56},     // height 0: a = 1
    };
    // In every case y -1 .. 1 is widened by 15% of its span, 0.3, on each side.
    for (const Case& c : cases) {
        const auto a = stTrajectoryAxes(c.x, {-1.0, 1.0}, c.w, c.h);
        ASSERT_TRUE(a);
        expectRange(a->x, -c.f, c.f);
        expectRange(a->y, -1.3, 1.3);
    }
}

// Only CycleIndex is set; the other fields keep their defaults.
strovel::TDynTST records(std::initializer_list<int> cycleIndices) {
    strovel::TDynTST list(cycleIndices.size());
    std::size_t i = 0;
    for (int c : cycleIndices) list[i++].CycleIndex = c;
    return list;
}

// The second argument limits the records in use, and the third is a selected position or -1. With
// no selection, the newest three with CycleIndex >= 0 are kept, so the -1 at position 4 is
// skipped. With 2 in use, only positions 0 and 1 are left. A selection gives that record alone. A
// selection past the records in use gives none.
TEST(STShownRecords, NewestThreeMeasuredCyclesOrTheSelectedOne) {
    const strovel::TDynTST list = records({0, 1, 2, 3, -1});  // the averaged cycle's record last
    EXPECT_EQ(stShownRecords(list, 5, -1), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(stShownRecords(list, 2, -1), (std::vector<int>{0, 1}));
    EXPECT_EQ(stShownRecords(list, 5, 0), (std::vector<int>{0}));
    EXPECT_TRUE(stShownRecords(list, 3, 4).empty());  // selection beyond the records in use
    EXPECT_TRUE(stShownRecords(list, 0, -1).empty());
}

// Mode 0 always allows the analysis and mode 2 never does. Only mode 1 depends on the flag.
TEST(TWaveModeRule, NegativeTFlagDecidesWhichModesAllowTheAnalysis) {
    struct Case {
        bool flag;
        std::uint8_t mode;
        bool impossible;
    };
    const Case cases[] = {{false, 0, false}, {false, 1, true}, {false, 2, true},
                          {true, 0, false},  {true, 1, false}, {true, 2, true}};
    for (const Case& c : cases)
        EXPECT_EQ(symmetryAnalysisImpossible(c.flag, c.mode), c.impossible) << c.flag << " " << int(c.mode);
}

// Positions 0 .. 32767 map linearly onto starts 0 .. count - window; 100 - 60 gives 40. Back
// again, 20 of 40 gives 16383.5, rounded to 16384.
TEST(SymmetryScroll, PositionMapsLinearlyOntoTheWindowStartAndBack) {
    EXPECT_DOUBLE_EQ(symmetryWindowStart(0, 100, 60), 0.0);
    EXPECT_DOUBLE_EQ(symmetryWindowStart(32767, 100, 60), 40.0);
    EXPECT_DOUBLE_EQ(symmetryWindowStart(32767 / 2, 100, 60), 16383.0 * 40 / 32767);
    EXPECT_EQ(symmetryScrollPosition(40.0, 100, 60), 32767);
    EXPECT_EQ(symmetryScrollPosition(20.0, 100, 60), 16384);  // 16383.5 rounded
    // Records that fit the window leave nothing to scroll.
    EXPECT_DOUBLE_EQ(symmetryWindowStart(32767, 60, 60), 0.0);
    EXPECT_EQ(symmetryScrollPosition(5.0, 30, 60), 0);
}

// The window keeps its width and ends at count, 100 - 60 giving 40 .. 100. With fewer records than
// the width it is 0 .. width.
TEST(SymmetryFitWindow, WindowEndsAtTheNewestRecordWithoutGoingBelowZero) {
    struct Case {
        TRange axis;
        int count;
        TRange fitted;
    };
    const Case cases[] = {
        {{50, 110}, 100, {40, 100}},  // slid left
        {{0, 60}, 100, {40, 100}},    // slid right
        {{0, 60}, 30, {0, 60}},       // fewer records than the window
        {{10, 70}, 30, {0, 60}},      // left until the minimum is 0
    };
    for (const Case& c : cases) EXPECT_EQ(symmetryFitWindow(c.axis, c.count), c.fitted);
}

// The result is a one-based position, with 0 for no bar. 14 is 4 from the bar at 10 and 6 from the
// bar at 20, giving 1. 15 is a tie, which goes to position 3.
TEST(NearestBar, SmallestPixelDistanceWinsAndTiesGoToTheLaterBar) {
    const std::vector<std::optional<int>> bars = {10, std::nullopt, 20};
    EXPECT_EQ(nearestBar(bars, 14), 1);
    EXPECT_EQ(nearestBar(bars, 15), 3);  // 5 from both
    EXPECT_EQ(nearestBar(bars, 19), 3);  // the bar-less record is never chosen
    EXPECT_EQ(nearestBar({std::nullopt}, 0), 0);
    EXPECT_EQ(nearestBar({}, 0), 0);
}

// x ends at the last sample's time, 3 x 0.5 = 1.5. The y span -2 .. 2 of 4 gains a quarter, 1, on
// each side: -3 .. 3.
TEST(MeanCycleAxes, SpanWidenedByAQuarterAndTimeOfTheLastSample) {
    const TAxisRanges r = meanCycleAxes(strovel::TDynArrDbl{0.0, 2.0, -2.0, 1.0}, 0.5);
    expectRange(r.x, 0.0, 1.5);
    expectRange(r.y, -3.0, 3.0);
    const TAxisRanges empty = meanCycleAxes(strovel::TDynArrDbl(), 0.004);
    expectRange(empty.x, 0.0, 1.0);
    expectRange(empty.y, -1.5, 1.5);
}

// false selects the Russian text and true the English one. The three panel labels are joined with
// "|" to check them in one comparison.
TEST(ShapeChartTexts, RussianAndEnglish) {
    EXPECT_EQ(stImpossibleText(1, false), "Отрицательный T.");
    EXPECT_EQ(stImpossibleText(2, false), "Плоский T.");
    EXPECT_EQ(stImpossibleText(1, true), "Negative T");
    EXPECT_EQ(stImpossibleText(2, true), "Flat T-wave");
    EXPECT_EQ(symmetryImpossibleText(false), "Анализ не возможен.");
    EXPECT_EQ(symmetryImpossibleText(true), "Impossible to analyse");
    EXPECT_EQ(meanInputText(false), "Ввод ЭКГ");
    EXPECT_EQ(meanInputText(true), "ECG input");
    const TInputPanelLabels ru = meanInputPanelLabels(false), en = meanInputPanelLabels(true);
    EXPECT_EQ(ru.cycle + "|" + ru.heartRate + "|" + ru.symmetry, "Цикл|ЧСС|T симм.");
    EXPECT_EQ(en.cycle + "|" + en.heartRate + "|" + en.symmetry, "Cycle|HBR|T symm.");
}

}  // namespace
}  // namespace tessaryn::charts
