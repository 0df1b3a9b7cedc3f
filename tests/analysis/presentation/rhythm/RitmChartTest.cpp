/*
 * Drives TRitmChartDrawer, which plots each interval against its beat number, on a fixed-size
 * TChart and a horizontal QScrollBar handed to it. The tests check the background heart-rate
 * bands, the points and palisade bars of the corrected (NN) and uncorrected (NNRaw) series, and
 * the scrolling window. The fixture builds the app, chart, bar and drawer in declaration order, so
 * the drawer receives live widgets. SetRhythm disables the bar and puts it back at 0, so
 * EnableScrolling must come after it. scan counts colours in the two pixel columns at beat 1.
 */
#include <gtest/gtest.h>

#include <QScrollBar>

#include "tests/analysis/presentation/ChartTestSupport.h"
#include "analysis/presentation/rhythm/RhythmDrawing.h"
#include "analysis/presentation/rhythm/TRitmChartDrawer.h"
#include "RhythmFixture.h"

namespace tessaryn::charts::test {
namespace {

// BGR values: 0x0000FF is red.
constexpr std::uint32_t kBlack = 0x000000, kRed = 0x0000FF;

struct RitmChart : ::testing::Test {
    RitmChart() { prepareChart(chart); }
    QApplication& app = App();  // before any widget
    TChart chart;
    QScrollBar bar{Qt::Horizontal};
    // Built last, so the chart and the scroll bar it controls already exist.
    TRitmChartDrawer drawer{chart, false, TRitmChartDrawer::kDefaultWindow, &bar};
};

TEST_F(RitmChart, BackgroundBandsFollowTheHeartRateLimits) {
    // An empty record still draws the background bands.
    drawer.SetRhythm(strovel::TRitmStruc{});
    const QImage img = chart.renderImage();
    const int x = chart.plotRect().center().x();
    struct Case {
        double sec;
        std::uint32_t colour;
    };
    // Band limits fall at 0.6, 2/3, 1.0 and 1.2 s: red below 0.6, yellow up to 2/3, green up to
    // 1.0, yellow up to 1.2, and red above that.
    for (const Case& c : {Case{0.5, 0xB0B5FF}, Case{0.63, 0xB0FFFF}, Case{0.8, 0xB0FFB5}, Case{1.1, 0xB0FFFF},
                          Case{1.35, 0xB0B5FF}})
        EXPECT_EQ(bgrAt(img, x, chart.yPixel(c.sec)), bgrOf(c.colour)) << c.sec;
}

TEST_F(RitmChart, OneBeatIsDrawnAtBeatNumberOne) {
    drawer.SetRhythm(makeRhythm({800}));
    const QImage img = chart.renderImage();
    // The first interval is placed at x = 1, not 0.
    EXPECT_EQ(bgrAt(img, chart.xPixel(1), chart.yPixel(0.8)), kBlack);

    drawer.SetPalisade(true);
    const QImage bars = chart.renderImage();
    // In palisade mode the beat becomes a bar from the bottom up to 0.8 s, so 0.6 s is inside it.
    EXPECT_EQ(bgrAt(bars, chart.xPixel(1), chart.yPixel(0.6)), kBlack);
}

TEST_F(RitmChart, EnvelopeDrawsTheCorrectedSeriesOverTheUncorrected) {
    drawer.SetRhythm(makeRhythm({800, 800, 800}, {800, 1200, 800}));
    const QImage img = chart.renderImage();
    // At beat 2 the uncorrected 1200 ms is red and the corrected 800 ms is black.
    EXPECT_EQ(bgrAt(img, chart.xPixel(2), chart.yPixel(1.2)), kRed);
    EXPECT_EQ(bgrAt(img, chart.xPixel(2), chart.yPixel(0.8)), kBlack);
    EXPECT_EQ(bgrAt(img, chart.xPixel(1), chart.yPixel(0.8)), kBlack);  // both series pass here
}

// Colours found in both columns of beat 1's bars between two values (seconds).
struct Column {
    int black = 0, red = 0, other = 0;
};
// y grows downward, so the scan starts at the larger value (smaller y) and runs down to the
// smaller one. It counts colours in columns x and x + 1 of beat 1.
Column scan(const QImage& img, const TChart& chart, double fromSec, double toSec) {
    Column c;
    const int x = chart.xPixel(1);
    for (int y = chart.yPixel(fromSec); y <= chart.yPixel(toSec); ++y)
        for (int dx : {0, 1}) {
            const std::uint32_t v = bgrAt(img, x + dx, y);
            (v == kBlack ? c.black : v == kRed ? c.red : c.other)++;
        }
    return c;
}

TEST_F(RitmChart, PalisadeWithEqualValuesEndsWithTheBlackBarOnTop) {
    drawer.SetPalisade(true);
    drawer.SetRhythm(makeRhythm({900}, {900}));
    const QImage img = chart.renderImage();
    // Both bars reach 0.9 s, and the black one, drawn last, covers every red pixel.
    const Column c = scan(img, chart, 0.9, 0.45);
    EXPECT_EQ(c.red, 0);
    EXPECT_EQ(c.other, 0);
    EXPECT_GT(c.black, 0);
}

TEST_F(RitmChart, PalisadeKeepsTheShorterBarVisible) {
    drawer.SetPalisade(true);
    // Uncorrected taller: its dotted top shows above the black bar, the black bar is solid.
    drawer.SetRhythm(makeRhythm({800}, {1200}));
    QImage img = chart.renderImage();
    EXPECT_GT(scan(img, chart, 1.2, 0.82).red, 0);
    EXPECT_EQ(scan(img, chart, 0.8, 0.45).red, 0);
    EXPECT_EQ(scan(img, chart, 0.8, 0.45).other, 0);

    // Corrected taller: the red dots lie over the black bar where both are.
    drawer.SetRhythm(makeRhythm({1200}, {800}));
    img = chart.renderImage();
    EXPECT_EQ(scan(img, chart, 1.2, 0.82).red, 0);
    EXPECT_GT(scan(img, chart, 1.2, 0.82).black, 0);
    EXPECT_GT(scan(img, chart, 0.8, 0.45).red, 0);
}

// n equal intervals of 800 ms, with the uncorrected series identical to the corrected one.
strovel::TRitmStruc beats(int n) {
    strovel::TRitmStruc r;
    r.NN = strovel::TDynArrDbl(std::size_t(n));
    for (int i = 0; i < n; ++i) r.NN[i] = 800;
    r.NNRaw = r.NN;
    return r;
}

TEST_F(RitmChart, LongRecordScrollsAWindowOfSeventyBeats) {
    // Ranges set on purpose away from the record, so the next assertions show that SetRhythm
    // replaces them.
    chart.setRanges(10, 20, 0, 5);
    drawer.SetRhythm(beats(200));
    EXPECT_FALSE(bar.isEnabled());
    EXPECT_DOUBLE_EQ(chart.bottomAxis().min, 0.0);
    // 200 beats exceed the window, so the view shows only the first 70 beat numbers.
    EXPECT_DOUBLE_EQ(chart.bottomAxis().max, 70.0);
    EXPECT_DOUBLE_EQ(chart.leftAxis().min, 3.0 / 7.0);
    EXPECT_DOUBLE_EQ(chart.leftAxis().max, 1.5);

    drawer.EnableScrolling();
    EXPECT_TRUE(bar.isEnabled());
    EXPECT_EQ(bar.value(), 0);
    // The largest thumb value shows the last window: start 131 = 200 + 1 − 70, end 201.
    bar.setValue(rhythm::kScrollMax);
    EXPECT_DOUBLE_EQ(chart.bottomAxis().min, 131.0);  // 200 beats + 1 - 70
    EXPECT_DOUBLE_EQ(chart.bottomAxis().max, 201.0);

    // A new record starts again at its first beat.
    drawer.SetRhythm(beats(150));
    // A new record disables the bar again and returns the thumb to 0 until EnableScrolling is
    // called.
    EXPECT_FALSE(bar.isEnabled());
    EXPECT_EQ(bar.value(), 0);
    EXPECT_DOUBLE_EQ(chart.bottomAxis().min, 0.0);
}

TEST_F(RitmChart, EnablingPutsTheThumbAtTheShownWindow) {
    drawer.SetRhythm(beats(200));
    // Start 65.5 is half of the 131 possible starts, 65.5 / 131 × 32767 = 16383.5, which rounds to
    // 16384.
    chart.bottomAxis().setRange(65.5, 135.5);  // panned
    drawer.EnableScrolling();
    EXPECT_EQ(bar.value(), 16384);
    EXPECT_DOUBLE_EQ(chart.bottomAxis().min, 65.5);  // placing the thumb does not move the view
}

TEST_F(RitmChart, ShortRecordFillsTheViewAndDoesNotScroll) {
    drawer.SetRhythm(beats(30));
    drawer.EnableScrolling();
    EXPECT_FALSE(bar.isEnabled());
    // 30 beats give an axis up to 31, which is within the 70-beat window, so there is nothing to
    // scroll and the window shrinks to 31.
    EXPECT_DOUBLE_EQ(chart.bottomAxis().max, 31.0);
    EXPECT_EQ(drawer.windowBeats(), 31);
}

}  // namespace
}  // namespace tessaryn::charts::test
