// The T-symmetry dynamics drawer: bands, texts, hover, the double click and scrolling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>

#include "analysis/presentation/drawers/TSymmChartDrawer.h"
#include "tests/analysis/presentation/drawers/DrawerTestSupport.h"

namespace tessaryn::charts {
namespace {

using test::countPixels;
using test::darkPixel;
using test::makeChart;
using test::rgbAt;
using test::rgbOf;

// The defaulted == lets whole message sequences be compared in one EXPECT_EQ.
struct Message {
    unsigned msg;
    platform::WParam w;
    platform::LParam l;
    bool operator==(const Message&) const = default;
};

// The main window records every message, the busy query included, and answers that query with
// busyAnswer. On kMsgShowCycle with lParam 1 it runs onShowCycle, so a test can render the chart
// in the middle of a show.
struct SymmFixture : ::testing::Test {
    std::vector<Message> sent;
    platform::LResult busyAnswer = 0;
    std::function<void()> onShowCycle;
    platform::CallbackWindow main{[this](unsigned m, platform::WParam w, platform::LParam l) -> platform::LResult {
        sent.push_back({m, w, l});
        if (m == kMsgShowCycle && l == 1 && onShowCycle) onShowCycle();
        return m == kMsgIsInputBusy ? busyAnswer : 0;
    }};
    TChartContext ctx;
    std::unique_ptr<TChart> chart = makeChart(400, 300);
    QScrollBar scroll{Qt::Horizontal};
    TSymmChartDrawer drawer{ctx};

    void SetUp() override {
        ctx.mainWindow = main.handle();
        // 60 is the visible window in records: with 100 records, FitWindow shows 40 .. 100.
        drawer.Create(*chart, true, true, true, 60, &scroll);
    }
    // Records of cycles first, first + 1, ... with the given symmetries.
    void show(std::vector<double> symmetry, std::uint8_t mode, int firstCycle = 0) {
        strovel::TDynTST arr(symmetry.size());
        for (std::size_t i = 0; i < symmetry.size(); ++i) {
            arr[i].CycleIndex = firstCycle + int(i);
            arr[i].Symmetry = symmetry[i];
        }
        drawer.setRecords(arr, int(symmetry.size()), mode);
        drawer.ResetView();
    }
    // x 30.5 is far from the bars of the short lists used with it, so only the band colour is
    // read.
    std::uint32_t background(double y) { return rgbAt(chart->renderImage(), chart->xPixel(30.5), chart->yPixel(y)); }
    void moveTo(int x) {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, 100), QPointF(x, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        chart->onMouseMove(&e);
    }
    // The click's position plays no part in what is checked; the outcome follows the bar hovered
    // through moveTo.
    void doubleClick() {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        chart->onDoubleClick(&e);
    }
};

// Mode 0 gives the axis 0.4 .. 1.4 and three bands, read at 0.55, 0.85 and 1.15.
TEST_F(SymmFixture, PositiveTShowsThreeBandsOfTheNorm) {
    show({0.9, 1.0, 1.1}, 0);
    EXPECT_EQ(chart->leftAxis().min, 0.4);
    EXPECT_EQ(chart->leftAxis().max, 1.4);
    EXPECT_EQ(background(0.55), rgbOf(0xB0FFB5));
    EXPECT_EQ(background(0.85), rgbOf(0xB0FFFF));
    EXPECT_EQ(background(1.15), rgbOf(0xB0B5FF));
}

// Only mode 1 with the flag paints a band at 0.55, and in 0xB0B5FF. No records, mode 1 without the
// flag, and mode 2 all leave it white.
TEST_F(SymmFixture, BackgroundByModeAndNegativeTFlag) {
    struct Case {
        bool flag;
        std::uint8_t mode;
        int records;
        std::uint32_t rgb;  // at symmetry 0.55
    };
    const Case cases[] = {
        {false, 0, 0, 0xFFFFFF},        // no records, no bands
        {true, 1, 3, rgbOf(0xB0B5FF)},  // negative T analysed: all pale red
        {false, 1, 3, 0xFFFFFF},        // negative T not analysed
        {true, 2, 3, 0xFFFFFF},         // no T wave
    };
    for (const Case& c : cases) {
        ctx.negativeT = c.flag;
        show(std::vector<double>(std::size_t(c.records), 0.9), c.mode);
        EXPECT_EQ(background(0.55), c.rgb) << c.flag << " mode " << int(c.mode);
    }
}

TEST_F(SymmFixture, AnalysedNegativeTIsLabelledOnAButtonFacePanel) {
    ctx.negativeT = true;
    show({0.9, 1.0, 1.1}, 1);
    // The axis max rises to 2.1 from the 1.4 of mode 0.
    EXPECT_EQ(chart->leftAxis().max, 2.1);
    const QImage img = chart->renderImage();
    const QRect plot = chart->plotRect();
    // The label " T(-) " starts with a space: its first pixels are the panel's face.
    EXPECT_EQ(rgbAt(img, plot.left() + 3, plot.top() + 5),
              QApplication::palette().color(QPalette::Button).rgb() & 0xFFFFFFu);
    // A 40 x 16 box at the plot's top left holds the label's dark text. Mode 0 with Russian texts
    // leaves that box free of dark pixels.
    EXPECT_GT(countPixels(img, QRect(plot.left() + 1, plot.top() + 1, 40, 16), darkPixel), 5);
    ctx.negativeT = false;
    ctx.english = false;
    show({0.9, 1.0, 1.1}, 0);
    EXPECT_EQ(countPixels(chart->renderImage(), QRect(plot.left() + 1, plot.top() + 1, 40, 16), darkPixel), 0);
}

// Mode 2 shows no bar at x 2 with the flag either off or on, only dark text in a 100 x 16 box at
// the centre.
TEST_F(SymmFixture, NoTWaveShowsOnlyTheTextWhateverTheFlag) {
    for (bool flag : {false, true}) {
        ctx.negativeT = flag;
        show({0.9, 1.0, 1.1}, 2);
        const QImage img = chart->renderImage();
        EXPECT_EQ(rgbAt(img, chart->xPixel(2), chart->yPixel(0.5)), 0xFFFFFFu) << "no bar";
        const QRect middle(chart->plotRect().center() - QPoint(50, 8), QSize(100, 16));
        EXPECT_GT(countPixels(img, middle, darkPixel), 10);
    }
}

// Record i sits at x i + 1, so the averaged cycle's record, at x 7, gets no bar.
TEST_F(SymmFixture, BarsFromTheValueDownAndAveragesOnlyOverEnoughRecords) {
    strovel::TDynTST arr(7);
    for (int i = 0; i < 7; ++i) {
        arr[std::size_t(i)].CycleIndex = i < 6 ? i : -1;  // the averaged cycle last
        arr[std::size_t(i)].Symmetry = 0.6;
        arr[std::size_t(i)].SlidingAverage = 1.2;
        arr[std::size_t(i)].RunningMean = 1.3;
    }
    drawer.setRecords(arr, 7, 0);
    drawer.ResetView();
    QImage img = chart->renderImage();
    // The bar runs from the value 0.6 down: black at 0.5 but not at 0.7.
    EXPECT_EQ(rgbAt(img, chart->xPixel(1), chart->yPixel(0.5)), 0x000000u);
    EXPECT_NE(rgbAt(img, chart->xPixel(1), chart->yPixel(0.7)), 0x000000u);  // above the bar top
    EXPECT_EQ(rgbAt(img, chart->xPixel(7), chart->yPixel(0.5)), rgbOf(0xB0FFB5));  // no bar at -1
    // Six measured cycles: both lines through records 2 .. 3 (x 3 .. 4).
    EXPECT_EQ(rgbAt(img, chart->xPixel(3.5), chart->yPixel(1.2)), 0x0000FFu);
    EXPECT_EQ(rgbAt(img, chart->xPixel(3.5), chart->yPixel(1.3)), 0xFF0000u);
    drawer.SetShowSlidingAverage(false);
    drawer.SetShowMean(false);
    drawer.SetShowBars(false);
    img = chart->renderImage();
    // With the lines and bars turned off, the bands show through: 0xB0B5FF at 1.2 and 1.3,
    // 0xB0FFB5 at 0.5.
    EXPECT_EQ(rgbAt(img, chart->xPixel(3.5), chart->yPixel(1.2)), rgbOf(0xB0B5FF));
    EXPECT_EQ(rgbAt(img, chart->xPixel(3.5), chart->yPixel(1.3)), rgbOf(0xB0B5FF));
    EXPECT_EQ(rgbAt(img, chart->xPixel(1), chart->yPixel(0.5)), rgbOf(0xB0FFB5));
}

TEST_F(SymmFixture, HoverFindsTheNearestBar) {
    show({0.9, 1.0, 1.1}, 0);
    moveTo(chart->xPixel(2) + 1);
    EXPECT_EQ(drawer.hovered(), 2);
    // 200 pixels right of the last bar still picks it, since the nearest bar wins at any distance.
    moveTo(chart->xPixel(3) + 200);
    EXPECT_EQ(drawer.hovered(), 3);
}

TEST_F(SymmFixture, DoubleClickShowsTheCycleOnTheSignalWhileHighlighted) {
    // The bar at x 2 is the record of cycle 5, which is sent as wParam 6, one above CycleIndex.
    show({0.9, 1.0, 1.1}, 0, 4);  // cycles 4, 5, 6
    moveTo(chart->xPixel(2));
    std::uint32_t barDuringShow = 0;
    // Rendering inside the callback captures the chart while the lParam 1 message is handled.
    onShowCycle = [&] {
        barDuringShow = rgbAt(chart->renderImage(), chart->xPixel(2) + 1, chart->yPixel(0.8));
    };
    bool paused = false;
    drawer.pause = [&] {
        paused = true;
        sent.push_back({0, 0, 0});  // where the pause falls in the sequence
    };
    doubleClick();
    EXPECT_TRUE(paused);
    // The busy query comes first, then the show with lParam 1, then the pause, then the show with
    // lParam 0 that ends the highlight.
    const std::vector<Message> expected = {
        {kMsgIsInputBusy, 0, 0}, {kMsgShowCycle, 6, 1}, {0, 0, 0}, {kMsgShowCycle, 6, 0}};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(barDuringShow, 0x0000FFu);  // 3-pixel blue bar
    EXPECT_FALSE(drawer.highlighted());
    EXPECT_EQ(rgbAt(chart->renderImage(), chart->xPixel(2) + 1, chart->yPixel(0.8)), rgbOf(0xB0FFFF));
}

// With nothing hovered, not even the busy query is sent. A busy answer of 1 stops the click after
// the query, with no show and no pause.
TEST_F(SymmFixture, DoubleClickWhileInputRunsOrWithNothingHoveredDoesNothing) {
    show({0.9, 1.0, 1.1}, 0);
    drawer.pause = [] { FAIL() << "no pause expected"; };
    doubleClick();  // nothing hovered yet
    EXPECT_TRUE(sent.empty());
    moveTo(chart->xPixel(2));
    busyAnswer = 1;
    doubleClick();
    EXPECT_EQ(sent, (std::vector<Message>{{kMsgIsInputBusy, 0, 0}}));
}

TEST_F(SymmFixture, FitWindowShowsTheNewestCyclesAndTheScrollBarMovesTheWindow) {
    show(std::vector<double>(100, 0.9), 0);
    // After ResetView the window is 0 .. 60 and the scroll bar is disabled.
    EXPECT_FALSE(scroll.isEnabled());
    EXPECT_EQ(chart->bottomAxis().min, 0.0);
    EXPECT_EQ(chart->bottomAxis().max, 60.0);
    drawer.FitWindow();
    EXPECT_EQ(chart->bottomAxis().min, 40.0);
    EXPECT_EQ(chart->bottomAxis().max, 100.0);
    EXPECT_TRUE(scroll.isEnabled());
    // The thumb is at its maximum, matching the window end at 100, and placing it leaves the
    // window where it is.
    EXPECT_EQ(scroll.value(), 32767);
    EXPECT_EQ(chart->bottomAxis().min, 40.0);  // placing the thumb did not move the window
    // Moving the thumb to 0 moves the window back to 0 .. 60.
    scroll.setValue(0);
    EXPECT_EQ(chart->bottomAxis().min, 0.0);
    EXPECT_EQ(chart->bottomAxis().max, 60.0);
    // The steps equal 32767 / 20 and 32767 / 10 with the fraction dropped.
    EXPECT_EQ(scroll.singleStep(), 1638);
    EXPECT_EQ(scroll.pageStep(), 3276);
}

// 30 records fit the window of 60, so the scroll bar stays disabled and the window starts at 0.
TEST_F(SymmFixture, FewRecordsNeedNoScrolling) {
    show(std::vector<double>(30, 0.9), 0);
    drawer.FitWindow();
    EXPECT_FALSE(scroll.isEnabled());
    EXPECT_EQ(chart->bottomAxis().min, 0.0);
}

// Record i sits at x i + 1. With 59 records the last one is at 59 and the window stays 0 .. 60. At
// 60 records the last one reaches the edge, and the window slides one cycle to 1 .. 61.
TEST_F(SymmFixture, FollowLatestMovesByOneCycleWhenTheRecordsReachTheEdge) {
    show(std::vector<double>(59, 0.9), 0);
    drawer.FollowLatest();
    EXPECT_EQ(chart->bottomAxis().min, 0.0);
    show(std::vector<double>(60, 0.9), 0);
    drawer.FollowLatest();
    EXPECT_EQ(chart->bottomAxis().min, 1.0);
    EXPECT_EQ(chart->bottomAxis().max, 61.0);
}

}  // namespace
}  // namespace tessaryn::charts
