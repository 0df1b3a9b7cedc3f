/*
 * Renders each rhythm drawer (scatter, histogram, spectrum and power-share bars) into a fixed-size
 * TChart with its grid off. It then checks pixel colours at plotted coordinates, and also the
 * static helpers that give histogram bar geometry and the bar axis top. Because members initialise
 * in declaration order, the fixture creates the QApplication before the chart widget, and
 * prepareChart runs in the constructor body after both exist. Colours are compared as 0xBBGGRR
 * values through bgrAt and bgrOf.
 */
#include <gtest/gtest.h>

#include "analysis/presentation/rhythm/TBarsChartDrawer.h"
#include "analysis/presentation/rhythm/THistChartDrawer.h"
#include "analysis/presentation/rhythm/TScatChartDrawer.h"
#include "analysis/presentation/rhythm/PowerDensityChart.h"
#include "RhythmFixture.h"
#include "tests/analysis/presentation/ChartTestSupport.h"

namespace tessaryn::charts::test {
namespace {

// Values are BGR, so 0xFF0000 is blue and 0xFFFF00 is aqua.
constexpr std::uint32_t kBlue = 0xFF0000, kAqua = 0xFFFF00, kSilver = 0xC0C0C0;

struct RhythmCharts : ::testing::Test {
    RhythmCharts() { prepareChart(chart); }
    QApplication& app = App();  // before any widget
    TChart chart;
};

TEST_F(RhythmCharts, ScatterPointsPairEachIntervalWithTheNext) {
    TScatChartDrawer drawer(chart);
    drawer.SetRhythm(makeRhythm({800, 1000, 700}));
    const QImage img = chart.renderImage();
    // Intervals 800, 1000 and 700 ms become the points (0.8, 1.0) and (1.0, 0.7), in seconds.
    EXPECT_EQ(bgrAt(img, chart.xPixel(0.8), chart.yPixel(1.0)), kBlue);
    EXPECT_EQ(bgrAt(img, chart.xPixel(1.0), chart.yPixel(0.7)), kBlue);
    EXPECT_NE(bgrAt(img, chart.xPixel(0.7), chart.yPixel(0.8)), kBlue);  // pairs run forwards only
    // Where x equals y the pixel is silver.
    EXPECT_EQ(bgrAt(img, chart.xPixel(1.3), chart.yPixel(1.3)), kSilver);
}

TEST_F(RhythmCharts, HistogramBarsSpanTheirFiftyMillisecondClass) {
    // Class k spans 0.30 + 0.05·k to 0.35 + 0.05·k seconds with the given height, so class 27 runs
    // from 1.65 to 1.70.
    const QRectF first = THistChartDrawer::barRect(0, 12.5);
    EXPECT_DOUBLE_EQ(first.left(), 0.30);
    EXPECT_DOUBLE_EQ(first.right(), 0.35);
    EXPECT_DOUBLE_EQ(first.bottom(), 12.5);
    const QRectF last = THistChartDrawer::barRect(27, 1.0);
    EXPECT_DOUBLE_EQ(last.left(), 1.65);
    EXPECT_DOUBLE_EQ(last.right(), 1.70);

    THistChartDrawer drawer(chart);
    strovel::TRitmStruc r = makeRhythm({425, 430});
    r.Histogram[2] = 50.0;  // 400..450 ms
    drawer.SetRhythm(r);
    const QImage img = chart.renderImage();
    // 0.425 is the middle of class 2. Halfway up the bar the pixel is aqua fill, at height 50 it
    // is the black outline, and above the bar it is white.
    EXPECT_EQ(bgrAt(img, chart.xPixel(0.425), chart.yPixel(25)), kAqua);
    EXPECT_EQ(bgrAt(img, chart.xPixel(0.425), chart.yPixel(50)), 0x000000u);  // outline on top
    EXPECT_EQ(bgrAt(img, chart.xPixel(0.425), chart.yPixel(60)), 0xFFFFFFu);
    // The neighbouring class 400..450 + 50 ms was left at zero, so it has no fill.
    EXPECT_NE(bgrAt(img, chart.xPixel(0.475), chart.yPixel(25)), kAqua);
}

// A single interval forms no scatter pair, and with one beat even a nonzero histogram class draws
// no bar.
TEST_F(RhythmCharts, OneBeatDrawsNeitherScatterPointsNorHistogramBars) {
    strovel::TRitmStruc r = makeRhythm({800});
    r.Histogram[10] = 100.0;
    {
        TScatChartDrawer scatter(chart);
        scatter.SetRhythm(r);
        EXPECT_EQ(countColour(chart.renderImage(), kBlue), 0);
    }
    {
        THistChartDrawer hist(chart);
        hist.SetRhythm(r);
        EXPECT_EQ(countColour(chart.renderImage(), kAqua), 0);
    }
}

TEST_F(RhythmCharts, SpectrumLinesTakeTheColourOfTheirBand) {
    TSpectrChartDrawer drawer(chart);
    strovel::TRitmStruc r;
    r.Spectrum = strovel::TDynArrDbl{8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
    r.BinWidth = 0.05;
    const std::int32_t ends[4] = {1, 3, 5, 7};  // last bin before VLF, last of VLF, LF, HF
    std::copy(std::begin(ends), std::end(ends), r.BandIndex);
    r.PowerAxis[0] = 0;
    r.PowerAxis[1] = 10;
    r.FreqAxis[0] = 0;
    r.FreqAxis[1] = 0.5;
    drawer.SetRhythm(r);
    EXPECT_DOUBLE_EQ(chart.bottomAxis().max, 0.5);
    EXPECT_DOUBLE_EQ(chart.leftAxis().max, 10.0);
    const QImage img = chart.renderImage();
    // Bins after one band end and up to the next end take that band's colour. Bins 2 and 3 (ends 1
    // and 3) are blue VLF, 4 and 5 are red LF, 6 and 7 are green HF, and the rest are black.
    const std::uint32_t expected[10] = {0x000000, 0x000000, 0xFF0000, 0xFF0000, 0x0000FF,
                                        0x0000FF, 0x008000, 0x008000, 0x000000, 0x000000};
    for (int i = 1; i < 10; ++i) {  // bin 0 sits on the plot frame, outside the clip
        EXPECT_EQ(bgrAt(img, chart.xPixel(i * 0.05), chart.yPixel(4)), bgrOf(expected[i])) << "bin " << i;
        // Every bin has power 8 on a 0..10 axis, so height 4 is inside the line and height 9 is
        // white background above it.
        EXPECT_EQ(bgrAt(img, chart.xPixel(i * 0.05), chart.yPixel(9)), 0xFFFFFFu) << "bin " << i;
    }
}

// With both power axis ends at 0, the left axis is still given a positive span.
TEST_F(RhythmCharts, FlatSpectrumStillGetsAPowerAxisWithSpan) {
    TSpectrChartDrawer drawer(chart);
    strovel::TRitmStruc r;
    r.PowerAxis[0] = r.PowerAxis[1] = 0.0;
    drawer.SetRhythm(r);
    EXPECT_GT(chart.leftAxis().span(), 0.0);
}

std::vector<QString> labels(const TBarSeries& s) {
    std::vector<QString> out;
    for (const auto& b : s.bars()) out.push_back(b.label);
    return out;
}

TEST_F(RhythmCharts, PowerBarsLeaveOutAnAbsentVlf) {
    TBarSeries series(chart);
    TBarsChartDrawer drawer(series);
    strovel::TRitmStruc r;
    r.Shares[0] = 0.0;  // present, only empty
    r.Shares[1] = 60.0;
    r.Shares[2] = 40.0;
    drawer.SetRhythm(r);
    EXPECT_EQ(labels(series), (std::vector<QString>{"VLF", "LF", "HF"}));
    EXPECT_DOUBLE_EQ(chart.leftAxis().min, 0.0);
    // The axis top is 1.1 times the largest share: 60 becomes 66.
    EXPECT_DOUBLE_EQ(chart.leftAxis().max, 66.0);

    // A negative VLF share marks it absent, so its bar is dropped, whereas 0 above still produced
    // a bar.
    r.Shares[0] = -1.0;
    drawer.SetRhythm(r);  // refills, does not append
    EXPECT_EQ(labels(series), (std::vector<QString>{"LF", "HF"}));
    const QImage img = chart.renderImage();
    // The remaining bars sit at x 0 (LF, red, 60) and x 1 (HF, green, 40). Height 50 over HF is
    // above its bar, so that pixel is white.
    EXPECT_EQ(bgrAt(img, chart.xPixel(0), chart.yPixel(30)), bgrOf(0x0000FF));
    EXPECT_EQ(bgrAt(img, chart.xPixel(1), chart.yPixel(20)), bgrOf(0x008000));
    EXPECT_EQ(bgrAt(img, chart.xPixel(1), chart.yPixel(50)), 0xFFFFFFu);
}

TEST_F(RhythmCharts, BarAxisTopsTheLargestValue) {
    using Bar = TBarSeries::Bar;
    // 50 × 1.1 gives 55. When the largest value is not positive, or there are no bars, the top is
    // 1.
    EXPECT_DOUBLE_EQ(TBarSeries::axisMax({Bar{20, "a", 0}, Bar{50, "b", 0}}), 55.0);
    EXPECT_DOUBLE_EQ(TBarSeries::axisMax({Bar{-1, "a", 0}}), 1.0);
    EXPECT_DOUBLE_EQ(TBarSeries::axisMax({}), 1.0);
}

}  // namespace
}  // namespace tessaryn::charts::test
