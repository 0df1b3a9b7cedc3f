// The averaged-cycle drawer: its messages, axes, the cycle drawing and the input panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "analysis/presentation/drawers/TMeanChartDrawer.h"
#include "tests/analysis/presentation/drawers/DrawerTestSupport.h"

namespace tessaryn::charts {
namespace {

using test::countPixels;
using test::darkPixel;
using test::makeChart;
using test::rgbAt;

// The main window's callback answers kMsgIsInputBusy with inputRunning and records every other
// message with its wParam. `sent` therefore holds only the notifications the drawer pushes, and a
// test can decide whether input seems to be running.
struct MeanFixture : ::testing::Test {
    std::vector<std::pair<unsigned, platform::WParam>> sent;
    // Nonzero by default, so the drawer sees input as running unless a test sets this to 0.
    platform::LResult inputRunning = 1;
    platform::CallbackWindow main{[this](unsigned m, platform::WParam w, platform::LParam) -> platform::LResult {
        if (m == kMsgIsInputBusy) return inputRunning;
        sent.emplace_back(m, w);
        return 0;
    }};
    TChartContext ctx;
    std::unique_ptr<TChart> chart = makeChart(300, 250);
    TMeanChartDrawer drawer{ctx};

    void SetUp() override {
        // The handle goes into the context before Create and before any step that makes the drawer
        // send messages.
        ctx.mainWindow = main.handle();
        drawer.Create(*chart);
    }
    // 11 samples 0.1 s apart, flat at 0 with an R spike of 1 mV at 0.5 s.
    static strovel::TCycle spikeCycle() {
        // Sample i lies at i x 0.1 s with the step passed to SetCycle, so the 11 samples span 0 ..
        // 1.0 s.
        strovel::TCycle c;
        c.Samples = strovel::TDynArrDbl(11);
        c.Samples[5] = 1.0;
        // R is sample 5, which is 0.5 s at a 0.1 s step; the R marker is looked for at (0.5, 1.0).
        c.Points[2] = 5;  // R
        // Times[0] and Times[4] are the two boundary times where the ticks are checked, at x 0.2
        // and x 0.8.
        c.Times[0] = 0.2;
        c.Times[4] = 0.8;
        // The isoline is drawn at IsoBefore only with this flag set; the tests look for it at y
        // 0.5.
        c.IsoBeforeFound = 1;
        c.IsoBefore = 0.5;
        return c;
    }
    // Resizes the chart so that its plot has exactly this size.
    void plotSize(int w, int h) {
        const QRect r = chart->plotRect();
        // Adds the gap between the wanted and the current plot size to the widget, assuming the
        // margins round the plot stay the same. The ASSERT stops the test if they change. Example:
        // a 270 x 200 plot in a 300 x 250 widget, asked for 122 x 81, gives a 152 x 131 widget.
        chart->resize(chart->width() + w - r.width(), chart->height() + h - r.height());
        ASSERT_EQ(chart->plotRect().size(), QSize(w, h));
    }
};

TEST_F(MeanFixture, SetCycleSwitchesTheLabelsOnTellsTheMainWindowAndScales) {
    drawer.Clear();
    EXPECT_FALSE(chart->leftAxis().labels);
    EXPECT_EQ(chart->leftAxis().labelsSize, 1);
    EXPECT_EQ(chart->leftAxis().titleSize, 1);
    drawer.SetCycle(spikeCycle(), 0, 0.1);
    EXPECT_TRUE(chart->leftAxis().labels);
    EXPECT_EQ(chart->leftAxis().labelsSize, 26);
    EXPECT_EQ(chart->leftAxis().titleSize, 10);
    // Bottom max is the time of the last sample, 10 x 0.1. The left range is the data span 0 .. 1
    // widened by a quarter on each side: -0.25 .. 1.25.
    EXPECT_NEAR(chart->bottomAxis().max, 1.0, 1e-12);
    EXPECT_EQ(chart->leftAxis().min, -0.25);
    EXPECT_EQ(chart->leftAxis().max, 1.25);
    // Clear sends kMsgMeanChartLabels with 0 and SetCycle sends it with 1, in that order.
    const std::vector<std::pair<unsigned, platform::WParam>> expected = {{kMsgMeanChartLabels, 0},
                                                                         {kMsgMeanChartLabels, 1}};
    EXPECT_EQ(sent, expected);
}

TEST_F(MeanFixture, CycleWithIsolineBoundariesAndMarkedR) {
    drawer.SetCycle(spikeCycle(), 0, 0.1);
    const QImage img = chart->renderImage();
    const int isoY = chart->yPixel(0.5);
    EXPECT_EQ(rgbAt(img, chart->xPixel(0.05), isoY), 0xFF0000u);      // isoline
    EXPECT_EQ(rgbAt(img, chart->xPixel(0.05), chart->yPixel(0)), 0u);  // the samples
    // One tick is checked 5 pixels above the isoline at the start boundary, the other 5 pixels
    // below it at the end boundary.
    EXPECT_EQ(rgbAt(img, chart->xPixel(0.2), isoY - 5), 0xFF0000u);   // boundary ticks
    EXPECT_EQ(rgbAt(img, chart->xPixel(0.8), isoY + 5), 0xFF0000u);
    EXPECT_EQ(rgbAt(img, chart->xPixel(0.2), isoY - 9), 0xFFFFFFu);   // 7 pixels long
    EXPECT_EQ(rgbAt(img, chart->xPixel(0.5), chart->yPixel(1.0)), 0xFFFF00u);  // R marker
}

// Mode 0 always shows the ticks, mode 1 shows them only with negativeT set, and mode 2 without the
// flag hides them. This is the same pattern as symmetryAnalysisImpossible.
TEST_F(MeanFixture, BoundaryTicksNeedPositiveTOrTheNegativeTFlag) {
    struct Case {
        std::uint8_t mode;
        bool flag;
        bool ticks;
    };
    const Case cases[] = {{0, false, true}, {1, false, false}, {1, true, true}, {2, false, false}};
    for (const Case& c : cases) {
        ctx.negativeT = c.flag;
        drawer.SetCycle(spikeCycle(), c.mode, 0.1);
        const std::uint32_t px = rgbAt(chart->renderImage(), chart->xPixel(0.2), chart->yPixel(0.5) - 5);
        EXPECT_EQ(px, c.ticks ? 0xFF0000u : 0xFFFFFFu) << "mode " << int(c.mode) << " flag " << c.flag;
    }
}

// The panel with the values needs a plot of at least 122 x 81. One pixel less in either direction
// leaves no blue value text anywhere in the plot, only dark plain text near its centre.
TEST_F(MeanFixture, InputPanelNeedsAPlotOf122By81) {
    drawer.Clear();
    drawer.SetInputInfo("12", "75", "0.93");
    const QColor face = QApplication::palette().color(QPalette::Button);
    // Stands for the blue value text: blue must exceed both red and green by more than 60.
    auto blueText = [](QColor c) { return c.blue() > c.red() + 60 && c.blue() > c.green() + 60; };

    plotSize(122, 81);
    QImage img = chart->renderImage();
    QRect panel = TMeanChartDrawer::panelRect(chart->plotRect());
    EXPECT_EQ(panel.size(), QSize(127, 86));
    // The panel's top edge is white here, a bevel highlight over the button face.
    EXPECT_EQ(rgbAt(img, panel.left() + 20, panel.top()), 0xFFFFFFu);  // bevel
    EXPECT_GT(countPixels(img, panel, blueText), 10);                   // the values

    for (QSize small : {QSize(121, 81), QSize(122, 80)}) {
        plotSize(small.width(), small.height());
        img = chart->renderImage();
        panel = TMeanChartDrawer::panelRect(chart->plotRect());
        // Five pixels down inside the panel's place, the button face still shows.
        EXPECT_EQ(rgbAt(img, panel.left() + 20, panel.top() + 5), face.rgb() & 0xFFFFFFu);
        EXPECT_EQ(countPixels(img, chart->plotRect(), blueText), 0);
        const QRect middle(chart->plotRect().center() - QPoint(30, 7), QSize(60, 14));
        EXPECT_GT(countPixels(img, middle, darkPixel), 10) << "plain text";
    }
}

// With no cycle and no input running, every pixel of drawingRect, less its last column and row,
// stays white.
TEST_F(MeanFixture, WithoutCycleNothingIsDrawnWhenNoInputRuns) {
    inputRunning = 0;
    drawer.Clear();
    const QImage img = chart->renderImage();
    EXPECT_EQ(countPixels(img, chart->drawingRect().adjusted(0, 0, -1, -1), [](QColor c) { return c != Qt::white; }), 0);
}

// Checks that the bold 12-point Times New Roman used for the panel has glyphs for the Cyrillic
// letters of the Russian labels.
TEST_F(MeanFixture, PanelTextsHaveCyrillicGlyphs) {
    QFont f("Times New Roman");
    f.setPointSize(12);
    f.setBold(true);
    const QFontMetrics fm(f);
    for (QChar c : QString::fromUtf8("ЦиклЧСС"))
        EXPECT_TRUE(fm.inFont(c)) << int(c.unicode());
}

}  // namespace
}  // namespace tessaryn::charts
