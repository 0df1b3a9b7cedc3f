// What the three signal charts paint, checked on offscreen renderings at the pixel
// positions the axes give.
#include <gtest/gtest.h>

#include <chrono>

#include "SignalChartsTestSupport.h"

using namespace signal_charts_test;

namespace {

// colour only forwards to bgr from the support header, so every hex constant in these tests is
// read the way bgr reads it rather than as a plain 0xRRGGBB value.
QColor colour(std::uint32_t value) { return bgr(value); }
const QColor kBlack = Qt::black;

// A sensor signal (counts) of `seconds` at 512 Hz holding `counts` throughout.
void constantSensorSignal(Charts& t, double counts, double seconds, double transientSec) {
    // The arguments are the sensor kind, a caption, the transient length, the duration, a 1/512 s
    // period, start time 0 and stored input; a failed begin ends the calling test through
    // ASSERT_TRUE.
    ASSERT_TRUE(t.signal.BeginSignal(skUsbSensor, "c", transientSec, seconds, 1.0 / 512, 0.0, imStored));
    // One value per sample: 2 s gives 1024 samples, all equal to counts, and they are appended in
    // a single call.
    const std::vector<double> x(static_cast<std::size_t>(seconds * 512), counts);
    t.signal.AppendSamples(x.data(), static_cast<int>(x.size()));
}

// The first cycle with `status` that lies wholly inside the processed chart's view.
int cycleInView(Charts& t, std::uint8_t status) {
    const auto& d = t.signal.data();
    // A cycle's end is read as the next cycle's start, so the loop stops at c + 1 < CyclesCount
    // and the newest cycle is never returned; dividing by 512 turns sample indices into seconds to
    // compare with the axis. The result is -1 when no cycle fits, and callers ASSERT on that.
    const auto [lo, hi] = t.time(ctProcessed);
    for (int c = 0; c + 1 < d.CyclesCount; ++c)
        if (d.Cycles[c].CycleStatus == status && d.Cycles[c].Start / 512.0 > lo && d.Cycles[c + 1].Start / 512.0 < hi)
            return c;
    return -1;
}

// The trace pixel of the processed sample a third of the way into cycle c.
QColor processedColourIn(Charts& t, int c) {
    const auto& d = t.signal.data();
    // A third of the way in keeps the probe well away from both cycle boundaries; the y value is
    // the processed sample itself, so the point lands on the trace.
    const int i = d.Cycles[c].Start + (d.Cycles[c + 1].Start - d.Cycles[c].Start) / 3;
    const QPoint p = t.at(ctProcessed, i, d.Processed[static_cast<std::size_t>(i)]);
    return t.processed.renderImage().pixelColor(p);
}

}  // namespace

TEST(SignalChartsPaint, ASensorSampleOf819CountsIsDrawnAtOneMillivolt) {
    Charts t;
    // Two seconds of 819 counts with no transient; sample 512 is one second in, inside the 10 s
    // window.
    constantSensorSignal(t, 819.0, 2.0, 0.0);
    const QImage img = t.raw.renderImage();
    const QPoint p = t.at(ctRaw, 512, 819.0 * kSensorMvPerCount);
    // 819 times kSensorMvPerCount falls less than a pixel short of 1 mV, so it must map to the
    // same row as exactly 1.0.
    EXPECT_EQ(p.y(), t.raw.yPixel(1.0)) << "819 counts are one millivolt to the pixel";
    EXPECT_EQ(img.pixelColor(p), kBlack);
    // The trace is a thin line: three pixels below it and the zero row at the same x stay
    // unpainted.
    EXPECT_NE(img.pixelColor(p.x(), p.y() + 3), kBlack);
    EXPECT_NE(img.pixelColor(p.x(), t.raw.yPixel(0.0)), kBlack);
}

TEST(SignalChartsPaint, TransientSamplesAreSilverAndTheRestBlack) {
    Charts t;
    // Three seconds with a 1 s transient, so samples 0 to 511 are transient: 256 and 490 fall
    // inside it, 530 and 1200 after it.
    constantSensorSignal(t, 819.0, 3.0, 1.0);
    const QImage img = t.raw.renderImage();
    const double mv = 819.0 * kSensorMvPerCount;
    EXPECT_EQ(img.pixelColor(t.at(ctRaw, 256, mv)), colour(0xC0C0C0));
    EXPECT_EQ(img.pixelColor(t.at(ctRaw, 490, mv)), colour(0xC0C0C0));
    EXPECT_EQ(img.pixelColor(t.at(ctRaw, 530, mv)), kBlack);
    EXPECT_EQ(img.pixelColor(t.at(ctRaw, 1200, mv)), kBlack);
}

TEST(SignalChartsPaint, CalibrationMarkIsOneMillivoltHighLeftOfThePlotAndLowerAtFortyMillimetres) {
    Charts t;  // the empty sensor signal: +-1.5 mV, no samples, the mark alone
    ASSERT_EQ(t.raw.leftAxis().min, -1.5);
    // The mark is a pulse: it rises at x0, has its top at x0 + 5, falls at x0 + 10, and has feet 2
    // pixels before and after; it sits left of the plot, independent of any samples.
    const int x0 = calibrationX(t.raw.plotRect().left());
    auto check = [&](double baseMv) {
        const QImage img = t.raw.renderImage();
        EXPECT_EQ(img.pixelColor(x0, t.raw.yPixel(baseMv + 0.5)), kBlack) << "the rising stroke";
        EXPECT_EQ(img.pixelColor(x0 + 5, t.raw.yPixel(baseMv + 1.0)), kBlack) << "the top";
        EXPECT_EQ(img.pixelColor(x0 + 10, t.raw.yPixel(baseMv + 0.5)), kBlack) << "the falling stroke";
        EXPECT_EQ(img.pixelColor(x0 - 2, t.raw.yPixel(baseMv)), kBlack) << "the foot on the left";
        EXPECT_EQ(img.pixelColor(x0 + 12, t.raw.yPixel(baseMv)), kBlack) << "the foot on the right";
        // Nothing above the top at base + 1.2, and nothing in the middle of the pulse at base +
        // 0.5, so the mark is an outline, not a filled block.
        EXPECT_NE(img.pixelColor(x0 + 5, t.raw.yPixel(baseMv + 1.2)), kBlack);
        EXPECT_NE(img.pixelColor(x0 + 5, t.raw.yPixel(baseMv + 0.5)), kBlack) << "open inside";
    };
    check(0.0);
    // At 40 mm/mV the mark is drawn from -0.5 mV, so its top stands at +0.5 and the row at +1.0,
    // where the top stood before, is left empty.
    t.charts->setGainMmPerMv(40.0);
    check(-0.5);
    EXPECT_NE(t.raw.renderImage().pixelColor(x0 + 5, t.raw.yPixel(1.0)), kBlack);
    // The caption exists in the chart's font.
    EXPECT_TRUE(QFontMetrics(t.raw.font()).inFont(QChar(0x043C)));  // м
}

TEST(SignalChartsPaint, NothingIsDrawnWhenAnAxisSpanIsBelowATenThousandth) {
    Charts t;
    constantSensorSignal(t, 819.0, 2.0, 0.0);
    const int x0 = calibrationX(t.raw.plotRect().left());
    // The rising stroke at 0.5 mV serves as a probe: if it is black, the chart drew at all.
    const QPoint rising(x0, t.raw.yPixel(0.5));
    auto markDrawn = [&] { return t.raw.renderImage().pixelColor(rising) == kBlack; };
    ASSERT_TRUE(markDrawn());
    // A left-axis span of 5e-5 is below 1e-4, so nothing is painted, not even the mark.
    t.raw.leftAxis().setRange(0.0, 5e-5);
    EXPECT_FALSE(markDrawn());
    t.raw.leftAxis().setRange(-1.5, 1.5);
    // With the amplitude restored, only the time span is now too small, and that alone suppresses
    // painting.
    t.raw.bottomAxis().setRange(1.0, 1.0 + 5e-5);
    EXPECT_FALSE(markDrawn());
    // A 2e-4 s span is above the threshold, so the mark comes back even though almost no time is
    // visible; the mark is placed by the plot's left edge, not by time.
    t.raw.bottomAxis().setRange(1.0, 1.0 + 2e-4);
    EXPECT_TRUE(markDrawn());
}

TEST(SignalChartsPaint, ProcessedTraceIsColouredByCycleStatusAndTheSelectedCycleBlue) {
    Charts t;
    // All overlays are switched off so that only the trace colours the probed pixels.
    t.signal.DrawCycleBorders = t.signal.DrawStrokes = t.signal.DrawMarks = t.signal.DrawIsoline = false;
    // Beat 8 is inverted so the engine discards its cycle; the ASSERT below confirms at least one
    // cycle was discarded.
    const std::vector<double> x = ecg({8});
    t.scroller.setTotalSec(60.0);
    ASSERT_TRUE(loadStoredSignal(t.signal, x, 0.0, "ecg", 1.0 / 512));
    ASSERT_GE(t.signal.discardedCycles(), 1);
    const int ref = cycleInView(t, strovel::csReference);
    const int accepted = cycleInView(t, strovel::csAccepted);
    const int discarded = cycleInView(t, strovel::csDiscarded);
    ASSERT_GE(ref, 0);
    ASSERT_GE(accepted, 0);
    ASSERT_GE(discarded, 0);
    // Reference, accepted and discarded cycles each get their own colour; the reference uses the
    // same constant the R-R lines use below.
    EXPECT_EQ(processedColourIn(t, ref), colour(0x0000FF));
    EXPECT_EQ(processedColourIn(t, accepted), kBlack);
    EXPECT_EQ(processedColourIn(t, discarded), colour(0xC0C0C0));

    // ShowCycle takes a one-based number: accepted + 1 selects index accepted, which takes the
    // selection colour while the reference keeps its own.
    t.charts->ShowCycle(accepted + 1);
    EXPECT_EQ(t.signal.SelectedCycle, accepted);
    EXPECT_EQ(processedColourIn(t, accepted), colour(0xFF0000));
    EXPECT_EQ(processedColourIn(t, ref), colour(0x0000FF));
    // Passing false clears the selection colour and the accepted cycle goes back to black.
    t.charts->ShowCycle(accepted + 1, false);
    EXPECT_EQ(processedColourIn(t, accepted), kBlack);

    // On the clock axis the per-sample status array decides, without the selection.
    t.charts->ShowCycle(accepted + 1);
    // The selection made just above is still set, yet the accepted cycle stays black in clock
    // mode.
    t.scroller.setClockMode(true, 46000.0);
    EXPECT_EQ(processedColourIn(t, accepted), kBlack);
    EXPECT_EQ(processedColourIn(t, discarded), colour(0xC0C0C0));
}

TEST(SignalChartsPaint, OverlaysFollowTheirSwitches) {
    Charts t;
    t.scroller.setTotalSec(60.0);
    ASSERT_TRUE(loadStoredSignal(t.signal, ecg(), 0.0, "ecg", 1.0 / 512));
    const auto& d = t.signal.data();
    const int c = cycleInView(t, strovel::csAccepted);
    ASSERT_GE(c, 0);
    const QRect plot = t.processed.plotRect();
    // Only the x of the cycle's first sample is used, so the amplitude passed is 0.
    const int xBorder = t.at(ctProcessed, d.Cycles[c].Start, 0).x();
    // A green border line from 10 pixels below the top to 10 above the bottom.
    QImage img = t.processed.renderImage();
    // Rows 11 pixels inside each end lie on the border line, while 5 pixels below the top lies
    // outside it.
    EXPECT_EQ(img.pixelColor(xBorder, plot.top() + 11), colour(0x00FF00));
    EXPECT_EQ(img.pixelColor(xBorder, plot.bottom() - 11), colour(0x00FF00));
    EXPECT_NE(img.pixelColor(xBorder, plot.top() + 5), colour(0x00FF00));
    t.signal.DrawCycleBorders = false;
    EXPECT_NE(t.processed.renderImage().pixelColor(xBorder, plot.top() + 11), colour(0x00FF00));

    // Red R-R lines across the filtered chart, only when switched on.
    int rr = 0;
    while (rr < d.RRCount && d.RRs[rr].RPos < d.Cycles[c].Start) ++rr;
    // The loop above finds the first R at or after the cycle start; the ASSERT guards against
    // running off the end of RRs.
    ASSERT_LT(rr, d.RRCount);
    const int xR = t.at(ctFiltered, d.RRs[rr].RPos, 0).x();
    // The R-R line crosses the whole filtered chart, so a pixel two below its top at xR shows it.
    const int yTop = t.filtered.drawingRect().top() + 2;
    EXPECT_NE(t.filtered.renderImage().pixelColor(xR, yTop), colour(0x0000FF));
    t.signal.DrawRRLines = true;
    EXPECT_EQ(t.filtered.renderImage().pixelColor(xR, yTop), colour(0x0000FF));

    // A wave mark: a yellow square on the processed signal at the cycle's R point.
    ASSERT_GE(d.Cycles[c].Points[strovel::cpR], 0);
    // Points are offsets from the cycle's start, so adding Start gives the absolute sample index
    // of R.
    const int r = d.Cycles[c].Start + d.Cycles[c].Points[strovel::cpR];
    const QPoint pr = t.at(ctProcessed, r, d.Processed[static_cast<std::size_t>(r)]);
    // Offset by two pixels in x and y, the probe falls inside the square and not on the trace
    // through its centre.
    EXPECT_EQ(t.processed.renderImage().pixelColor(pr.x() + 2, pr.y() + 2), colour(0x00FFFF));
    t.signal.DrawMarks = false;
    EXPECT_NE(t.processed.renderImage().pixelColor(pr.x() + 2, pr.y() + 2), colour(0x00FFFF));
}

TEST(SignalChartsPaint, CountsAndHeartRateAreFramedAtTheTopLeftUnlessTheProcessingPageShowsThem) {
    Charts t;
    t.scroller.setTotalSec(60.0);
    ASSERT_TRUE(loadStoredSignal(t.signal, ecg({20}), 0.0, "ecg", 1.0 / 512));
    // Beat 20 is inverted; a reference cycle has to exist before the frame is checked.
    ASSERT_TRUE(t.signal.referenceFound());
    const QRect dr = t.processed.drawingRect();
    const QPoint frameCorner(dr.left() + 2, dr.top() + 2);
    // By default the frame corner is grey; with the processing page active, the same pixel shows
    // the plot background.
    EXPECT_EQ(t.processed.renderImage().pixelColor(frameCorner), colour(0x808080));
    t.charts->setProcessingPageActive(true);
    EXPECT_EQ(t.processed.renderImage().pixelColor(frameCorner), t.processed.plotColour);
}

TEST(SignalChartsPaint, AnHourAt512HertzPaintsQuicklyWhateverTheView) {
    Charts t;
    const double seconds = 3600.0;
    std::vector<double> x = ecg({}, 60.0);
    std::vector<double> hour;
    // One 60 s ECG is copied end to end until 3600 × 512 = 1,843,200 samples are reached, and
    // resize then trims the last copy's overshoot.
    hour.reserve(static_cast<std::size_t>(seconds * 512));
    while (hour.size() < static_cast<std::size_t>(seconds * 512)) hour.insert(hour.end(), x.begin(), x.end());
    hour.resize(static_cast<std::size_t>(seconds * 512));
    t.scroller.setTotalSec(seconds);
    ASSERT_TRUE(loadStoredSignal(t.signal, hour, 46000.0, "hour", 1.0 / 512));
    // An R-R of 0.9 s over an hour gives about 4000 beats, so more than 3000 cycles shows
    // detection ran over the whole hour.
    ASSERT_GT(t.signal.data().CyclesCount, 3000);
    t.scroller.setClockMode(true, 46000.0);  // the whole hour in one view: every 10th sample
    // Only the renderImage call is timed, on a steady clock, and the result is returned in
    // seconds.
    auto timed = [&](TChart& c) {
        const auto start = std::chrono::steady_clock::now();
        c.renderImage();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    EXPECT_LT(timed(t.processed), 1.0);
    EXPECT_LT(timed(t.raw), 1.0);
    t.scroller.setClockMode(false);
    // A one-second window at the middle of the hour must paint ten times faster than the
    // whole-hour view.
    t.charts->CenterOn(1800.0, 1801.0);
    EXPECT_LT(timed(t.processed), 0.1);
}
