// The S-T trajectory drawer, read off rendered charts.
#include <gtest/gtest.h>

#include "analysis/presentation/drawers/TSTDrawer.h"
#include "tests/analysis/presentation/drawers/DrawerTestSupport.h"

namespace tessaryn::charts {
namespace {

using test::countPixels;
using test::darkPixel;
using test::makeChart;
using test::rgbAt;
using test::rgbOf;

// Values as rgbAt returns them, 0xRRGGBB.
constexpr std::uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000;

// Builds a record with the T peak, fall and rise indices at -1, so only its line is drawn unless a
// test sets a marker.
strovel::TST record(int cycle, std::initializer_list<double> x, std::initializer_list<double> y) {
    strovel::TST st;
    st.CycleIndex = cycle;
    st.X = strovel::TDynArrDbl(x);
    st.Y = strovel::TDynArrDbl(y);
    st.TPeakIndex = st.FallIndex = st.RiseIndex = -1;
    return st;
}

struct STFixture : ::testing::Test {
    TChartContext ctx;
    std::unique_ptr<TChart> chart = makeChart(300, 300);
    TSTDrawer drawer{ctx};
    void SetUp() override { drawer.Create(*chart); }
    // Copies the list into a TDynTST and passes its size as the count; mode 0 unless a test gives
    // another.
    void show(std::vector<strovel::TST> list, std::uint8_t mode = 0) {
        strovel::TDynTST arr(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) arr[i] = list[i];
        drawer.setRecords(arr, int(list.size()), mode);
    }
};

// The red zero line at x 0 appears only once at least one record is shown; y 0.5 is a point of it
// away from the record.
TEST_F(STFixture, ZeroLineOnlyWithRecords) {
    show({});
    chart->setRanges(-1, 1, -1, 1);
    EXPECT_EQ(rgbAt(chart->renderImage(), chart->xPixel(0), chart->yPixel(0.5)), kWhite);
    show({record(0, {0.5, 0.6}, {-0.5, -0.6})});
    chart->setRanges(-1, 1, -1, 1);
    EXPECT_EQ(rgbAt(chart->renderImage(), chart->xPixel(0), chart->yPixel(0.5)), kRed);
}

TEST_F(STFixture, NewestThreeCyclesFadeWithAgeAndTheAveragedCycleIsNotShown) {
    strovel::TST newest = record(2, {0.2, 0.5, 0.8}, {0.4, 0.4, 0.4});
    newest.TPeakIndex = 1;
    newest.FallIndex = 2;
    newest.RiseIndex = 3;  // past the last point: no marker, no fault
    newest.IsoLevel = -0.9;
    show({record(0, {0.2, 0.8}, {-0.4, -0.4}), record(1, {0.2, 0.8}, {0.0, 0.0}), newest,
          record(-1, {0.2, 0.8}, {0.8, 0.8})});
    chart->setRanges(-1, 1, -1, 1);
    const QImage img = chart->renderImage();
    // x 0.35 falls inside the first segment of every record and away from any marker.
    const int x = chart->xPixel(0.35);
    EXPECT_EQ(rgbAt(img, x, chart->yPixel(-0.4)), 0xC0C0C0u);
    EXPECT_EQ(rgbAt(img, x, chart->yPixel(0.0)), 0x808080u);
    EXPECT_EQ(rgbAt(img, x, chart->yPixel(0.4)), 0x000000u);
    EXPECT_EQ(rgbAt(img, x, chart->yPixel(0.8)), kWhite);
    EXPECT_EQ(rgbAt(img, chart->xPixel(0.5), chart->yPixel(0.4)), 0xFFFF00u);  // T peak: yellow
    // FallIndex 2 is the point (0.8, 0.4). The drawers give colours as 0xBBGGRR, so 0xFF0000 is
    // read back through rgbOf.
    EXPECT_EQ(rgbAt(img, chart->xPixel(0.8), chart->yPixel(0.4)), rgbOf(0xFF0000));  // newest: blue
    // With no selection the newest shown record's level is drawn.
    EXPECT_EQ(rgbAt(img, chart->xPixel(-0.5), chart->yPixel(-0.9)), kRed);
}

// Without a selection, the newest record's level line is drawn whatever IsoValid is. With a
// selection, the line is drawn only when IsoValid is nonzero.
TEST_F(STFixture, LevelLineOfASelectedCycleNeedsItsFlag) {
    strovel::TST a = record(0, {0.1, 0.3}, {-1.0, 1.0});
    a.IsoLevel = -0.5;
    a.IsoValid = 0;
    show({a});
    drawer.ResetRanges();
    chart->setRanges(-1, 1, -1, 1);
    // (-0.5, -0.5) lies on the level line at IsoLevel -0.5, left of the record, which spans x 0.1
    // .. 0.3.
    const int x = chart->xPixel(-0.5), y = chart->yPixel(-0.5);
    EXPECT_EQ(rgbAt(chart->renderImage(), x, y), kRed);  // newest, no selection: no flag test

    // SelectCycle takes a number one above CycleIndex: 1 finds the record of cycle 0, whose
    // position is 0.
    drawer.SelectCycle(1);
    ASSERT_EQ(drawer.selection(), 0);
    chart->setRanges(-1, 1, -1, 1);
    EXPECT_EQ(rgbAt(chart->renderImage(), x, y), kWhite);

    a.IsoValid = 1;
    show({a});
    EXPECT_EQ(rgbAt(chart->renderImage(), x, y), kRed);
}

// Cycles 4 and 5 are found by 5 and 6, so 7 finds nothing. 0 would match CycleIndex -1, yet it
// selects nothing. SelectLatest picks the last record with a measured cycle, position 1, and fits
// the ranges to it alone.
TEST_F(STFixture, SelectionFindsTheCycleNumberAndTheLatestMeasuredCycle) {
    show({record(4, {0.1, 0.2}, {0, 1}), record(5, {0.3, 0.4}, {0, 1}), record(-1, {0.1, 0.2}, {0, 1})});
    drawer.SelectCycle(6);
    EXPECT_EQ(drawer.selection(), 1);
    drawer.SelectCycle(7);
    EXPECT_EQ(drawer.selection(), -1);
    drawer.SelectCycle(0);  // the averaged cycle's record is never selected
    EXPECT_EQ(drawer.selection(), -1);
    drawer.SelectLatest();
    EXPECT_EQ(drawer.selection(), 1);
    EXPECT_EQ(drawer.xRange(), (TRange{0.3, 0.4}));  // fitted to the selected record alone
}

// Only cycles 1 .. 3 count, so the point at -5 of cycle 0 is left out. The y range -1 .. 1 is
// widened by 15% of its span on each side, giving max 1.3. The bottom axis comes from
// stTrajectoryAxes, the first case of its test.
TEST_F(STFixture, FitRangesOverTheNewestThreeAndSymmetricBottomAxis) {
    chart->resize(120, 100);  // a = 1
    show({record(0, {-5.0}, {-5.0}), record(1, {0.1, 0.2}, {-1, 0}), record(2, {0.3}, {0.5}),
          record(3, {0.5}, {1.0})});
    drawer.FitRanges();
    EXPECT_EQ(drawer.xRange(), (TRange{0.1, 0.5}));
    EXPECT_EQ(drawer.yRange(), (TRange{-1.0, 1.0}));
    EXPECT_NEAR(chart->bottomAxis().min, -0.56, 1e-12);
    EXPECT_NEAR(chart->bottomAxis().max, 0.56, 1e-12);
    EXPECT_NEAR(chart->leftAxis().max, 1.3, 1e-12);
}

// The start range -1.2 .. 1.2 stays; 1.2 + 0.15 x 2.4 gives the left max of 1.56.
TEST_F(STFixture, WithoutRecordsFitRangesKeepsTheStartRanges) {
    chart->resize(120, 100);
    show({});
    drawer.ResetRanges();
    drawer.FitRanges();
    EXPECT_EQ(drawer.yRange(), (TRange{-1.2, 1.2}));
    EXPECT_NEAR(chart->leftAxis().max, 1.56, 1e-12);
}

// Mode 1 with the flag off draws neither the record nor the zero line, only dark text in an 80 x
// 16 box round the plot centre.
TEST_F(STFixture, ImpossibleAnalysisShowsOnlyTheText) {
    show({record(0, {0.5, 0.6}, {-0.5, -0.6})}, 1);  // negative T, flag off
    chart->setRanges(-1, 1, -1, 1);
    const QImage img = chart->renderImage();
    EXPECT_EQ(rgbAt(img, chart->xPixel(0), chart->yPixel(0.5)), kWhite);
    const QRect middle(chart->plotRect().center() - QPoint(40, 8), QSize(80, 16));
    EXPECT_GT(countPixels(img, middle, darkPixel), 10);
    // With the flag on, mode 1 is analysed: the trajectory chart is drawn.
    ctx.negativeT = true;
    EXPECT_EQ(rgbAt(chart->renderImage(), chart->xPixel(0), chart->yPixel(0.5)), kRed);
}

}  // namespace
}  // namespace tessaryn::charts
