// The live trajectory drawer: its ranges and the fading trace, read off a rendered chart.
#include <gtest/gtest.h>

#include <QMouseEvent>

#include "analysis/presentation/drawers/TFTDrawer.h"
#include "tests/analysis/presentation/drawers/DrawerTestSupport.h"

namespace tessaryn::charts {
namespace {

using test::makeChart;
using test::rgbAt;

struct FTFixture : ::testing::Test {
    TChartContext ctx;
    std::unique_ptr<TChart> chart = makeChart(280, 100);
    TFTDrawer drawer{ctx};
    void SetUp() override { drawer.Create(*chart); }
    // Ramp of 0.25 mV per sample: points at x = 0.25, y = 0.25 x (sample - 10).
    void feedRamp(int last) {
        for (int i = 0; i <= last; ++i) drawer.AddSample(i, 0.25 * i);
    }
};

TEST_F(FTFixture, ResetAppliesTheStartRangesStretchedToTheChartShape) {
    drawer.Reset(100, 0.004);
    // 280 x 100: a = 2; x -0.15 .. 0.15 gives m = 0.06 and +-0.36; y -0.8 .. 1.5 widened by 0.46.
    EXPECT_NEAR(chart->bottomAxis().min, -0.36, 1e-12);
    EXPECT_NEAR(chart->bottomAxis().max, 0.36, 1e-12);
    EXPECT_NEAR(chart->leftAxis().min, -1.26, 1e-12);
    EXPECT_NEAR(chart->leftAxis().max, 1.96, 1e-12);
}

TEST_F(FTFixture, FitScaleTakesTheReferenceCycleBeforeTheSkippedNewestPoints) {
    drawer.Reset(100, 0.004);
    feedRamp(29);  // 10 points, y 2.5 .. 4.75
    drawer.FitScale(4, 2);  // points 4 .. 7
    EXPECT_EQ(drawer.yRange(), (TRange{3.5, 4.25}));
    EXPECT_EQ(drawer.xRange(), (TRange{0.25, 0.25}));
    // A cycle longer than the record starts at point 0.
    drawer.FitScale(50, 0);
    EXPECT_EQ(drawer.yRange(), (TRange{2.5, 4.75}));
}

TEST_F(FTFixture, FitScaleWithNoPointInTheSpanKeepsTheView) {
    drawer.Reset(100, 0.004);
    feedRamp(22);  // 3 points
    drawer.FitScale(10, 5);
    EXPECT_EQ(drawer.yRange(), (TRange{-0.8, 1.5}));
    EXPECT_NEAR(chart->leftAxis().max, 1.96, 1e-12);
}

TEST_F(FTFixture, TraceIsDrawnBlackForTheNewestThirdAndPalerForOlderOnes) {
    chart->resize(300, 400);
    drawer.Reset(100, 1.0);  // window of 10 points, thirds of 3
    feedRamp(29);            // points 0 .. 9 on a vertical line
    chart->setRanges(0.0, 0.5, 2.0, 5.5);
    const QImage img = chart->renderImage();
    const int x = chart->xPixel(0.25);
    struct Case {
        int point;
        std::uint32_t rgb;
    };
    const Case cases[] = {{1, 0xD0D0D0}, {2, 0xC0C0C0}, {4, 0xC0C0C0}, {5, 0x808080},
                          {7, 0x808080}, {8, 0x000000}, {9, 0x000000}};
    for (const Case& c : cases) {
        // Middle of the segment that ends at the point.
        const double y = 0.25 * (c.point + 10) - 0.125;
        EXPECT_EQ(rgbAt(img, x, chart->yPixel(y)), c.rgb) << "segment to point " << c.point;
    }
    EXPECT_EQ(rgbAt(img, x + 3, chart->yPixel(3.0)), 0xFFFFFFu);  // 1-pixel pen
}

TEST_F(FTFixture, OnlyTheLastTenSecondsAreDrawn) {
    chart->resize(300, 400);
    drawer.Reset(100, 1.0);
    feedRamp(39);  // 20 points; the window starts at point 10 (y = 5.0)
    chart->setRanges(0.0, 0.5, 2.0, 7.5);
    const QImage img = chart->renderImage();
    const int x = chart->xPixel(0.25);
    EXPECT_EQ(rgbAt(img, x, chart->yPixel(4.0)), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(img, x, chart->yPixel(7.0)), 0x000000u);
}

TEST_F(FTFixture, RightButtonDragPansTheView) {
    drawer.Reset(100, 0.004);
    const double min = chart->bottomAxis().min;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 50), QPointF(100, 50), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    chart->onMousePress(&press);
    QMouseEvent move(QEvent::MouseMove, QPointF(110, 50), QPointF(110, 50), Qt::NoButton, Qt::RightButton,
                     Qt::NoModifier);
    chart->onMouseMove(&move);
    EXPECT_LT(chart->bottomAxis().min, min);  // the content follows the cursor to the right
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(110, 50), QPointF(110, 50), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    chart->onMouseRelease(&release);
    const double panned = chart->bottomAxis().min;
    QMouseEvent hover(QEvent::MouseMove, QPointF(150, 50), QPointF(150, 50), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    chart->onMouseMove(&hover);
    EXPECT_EQ(chart->bottomAxis().min, panned);
}

TEST_F(FTFixture, SnapshotComesFromTheDrawersPoints) {
    drawer.Reset(100, 1.0);
    feedRamp(39);
    const TFTChartSaveStruc s = drawer.SaveSnapshot();
    EXPECT_EQ(s.Count, 10);
    EXPECT_EQ(s.NewestThirdStart, 7);
    EXPECT_EQ(s.Y.front(), 5.0);
}

}  // namespace
}  // namespace tessaryn::charts
