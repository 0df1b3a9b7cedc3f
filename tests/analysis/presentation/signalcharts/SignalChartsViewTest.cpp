// The axes, commands and mouse of the three signal charts.
#include <gtest/gtest.h>

#include <cmath>

#include "SignalChartsTestSupport.h"

using namespace signal_charts_test;

namespace {
// Every view check loops over this list, so all three charts are held to the same time range.
constexpr TSignalChartTag kAll[] = {ctRaw, ctFiltered, ctProcessed};

// A tolerance of 1e-9 absorbs floating error from the scroll arithmetic; each failure names the
// chart tag.
void expectTime(Charts& t, double lo, double hi, const char* what) {
    for (TSignalChartTag tag : kAll) {
        EXPECT_NEAR(t.time(tag).first, lo, 1e-9) << what << " chart " << tag;
        EXPECT_NEAR(t.time(tag).second, hi, 1e-9) << what << " chart " << tag;
    }
}
}  // namespace

TEST(SignalChartsView, TimeAxesAndScrollBarFollowTheScroller) {
    Charts t;
    // A 42 s record under the 10 s window set by the Charts constructor.
    t.scroller.setTotalSec(42.0);
    const TChartAxis& main = t.processed.bottomAxis();
    EXPECT_EQ(main.title, QString("секунды"));
    EXPECT_EQ(main.increment, 0.1);
    EXPECT_EQ(main.labelSeparation, 300);
    // The main axis separates thousands with a non-breaking space and uses a decimal comma.
    EXPECT_EQ(main.format(1234.5), QString("1") + QChar(0x00A0) + "234,5");
    // The raw and filtered charts keep a coarser grid and print no time labels at all.
    for (TChart* c : {&t.raw, &t.filtered}) {
        EXPECT_EQ(c->bottomAxis().increment, 1.0);
        EXPECT_EQ(c->bottomAxis().labelSeparation, 1000);
        EXPECT_EQ(c->bottomAxis().titleSize, 1);
        EXPECT_TRUE(c->bottomAxis().format(3.0).isEmpty());
    }
    expectTime(t, 0.0, 10.0, "laid out");
    // The bar works in units from 0 to 32767; a single step is 1/20 of that and a page is 1/10.
    EXPECT_EQ(t.bar.minimum(), 0);
    EXPECT_EQ(t.bar.maximum(), 32767);
    EXPECT_EQ(t.bar.singleStep(), 32767 / 20);
    EXPECT_EQ(t.bar.pageStep(), 32767 / 10);
    EXPECT_TRUE(t.bar.isEnabled());
    // The last bar value shows the final 10 s, 32 to 42.
    t.bar.setValue(32767);
    expectTime(t, 32.0, 42.0, "scrolled to the end");

    // An 8 s record fits in the 10 s window, so the bar is disabled and goes back to 0.
    t.scroller.setTotalSec(8.0);
    EXPECT_FALSE(t.bar.isEnabled()) << "everything fits";
    EXPECT_EQ(t.bar.value(), 0);

    // 43200 s is half a day, and the clock axis counts in days: 46000.25 to 46000.75 is 0.5 =
    // 43200 / 86400.
    t.scroller.setTotalSec(86400.0 / 2);
    t.scroller.setClockMode(true, 46000.25);
    expectTime(t, 46000.25, 46000.75, "clock");
    EXPECT_TRUE(t.bar.isHidden());
    EXPECT_TRUE(main.dateTime);
    EXPECT_EQ(main.format(46000.25), QString("06:00:00\n09дек25"));
    EXPECT_TRUE(main.twoLineLabels);
    EXPECT_TRUE(t.raw.bottomAxis().format(46000.25).isEmpty());
    t.scroller.setClockMode(false);
    EXPECT_FALSE(t.bar.isHidden());

    // The second TChartContext field chooses English titles.
    Charts english(true);
    EXPECT_EQ(english.processed.bottomAxis().title, QString("seconds"));
}

TEST(SignalChartsView, ShiftMovesAllThreeByTwoPercentAndUndoStepsBack) {
    Charts t;
    t.scroller.setTotalSec(60.0);
    // A shift of +1 moves the view later by 2% of the 10 s window, which is 0.2 s; each shift
    // records one undo step.
    t.charts->ShiftTime(+1);
    expectTime(t, 0.2, 10.2, "left");
    t.charts->ShiftTime(+1);
    expectTime(t, 0.4, 10.4, "left again");
    t.charts->ShiftTime(-1);
    expectTime(t, 0.2, 10.2, "right");
    ASSERT_EQ(t.undoer.size(), 3u);

    // Undo restores the view as it was before the last shift, so 0.2 becomes 0.4, and two more
    // steps return to 0.
    t.charts->UndoScale();
    expectTime(t, 0.4, 10.4, "undo");
    t.charts->UndoScale();
    t.charts->UndoScale();
    expectTime(t, 0.0, 10.0, "undone to the start");
    // The recorder captures message boxes, so the fourth undo, which has nothing left, shows its
    // message here instead.
    platform::MessageBoxRecorder boxes;
    t.charts->UndoScale();
    expectTime(t, 0.0, 10.0, "nothing left");
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0], "Nothing to undo.");
}

TEST(SignalChartsView, ResetReturnsToTheViewAtTheFinishAndForgetsTheUndoSteps) {
    Charts t;
    t.scroller.setTotalSec(60.0);
    ASSERT_TRUE(loadStoredSignal(t.signal, ecg(), 0.0, "ecg", 1.0 / 512));
    // The initial view is recorded once the load finishes: the 10 s window end and the processed
    // chart's amplitude maximum.
    ASSERT_TRUE(t.charts->initialView());
    EXPECT_EQ(t.charts->initialView()->TimeMax, 10.0);
    EXPECT_EQ(t.charts->initialView()->AmpMax, t.processed.leftAxis().max);
    t.charts->ShiftTime(+1);
    t.charts->ShiftTime(+1);
    // Moving the scroll bar too changes nothing for reset, which returns to 0 to 10 and clears the
    // undo stack.
    t.bar.setValue(5000);
    t.charts->ResetScale();
    expectTime(t, 0.0, 10.0, "reset");
    EXPECT_FALSE(t.undoer.CanUndo());
}

TEST(SignalChartsView, TimeZoomChangesTheWindowBySecondsAndOnTheClockAxisNarrowsBothEnds) {
    Charts t;
    t.scroller.setTotalSec(60.0);
    t.scroller.setWindowSec(3.0);
    // Four steps in from 3 s end at 1 s, and one step out from there gives 2 s.
    for (int i = 0; i < 4; ++i) t.charts->ZoomTime(+1);
    EXPECT_EQ(t.scroller.WindowSec(), 1.0);
    expectTime(t, 0.0, 1.0, "zoomed in");
    t.charts->ZoomTime(-1);
    expectTime(t, 0.0, 2.0, "zoomed out");
    EXPECT_FALSE(t.undoer.CanUndo()) << "the seconds axis zooms through the window";

    t.scroller.setClockMode(true, 46000.0);
    // Sixty seconds expressed in days; a zoom in trims 2% of the span from each end, giving 0.02
    // and 0.98.
    const double span = 60.0 / 86400.0;
    t.charts->ZoomTime(+1);
    expectTime(t, 46000.0 + span * 0.02, 46000.0 + span * 0.98, "narrowed");
    t.charts->ZoomTime(-1);
    // A zoom out widens by 2% of the already narrowed span (0.96 of the original) at each end, not
    // by 2% of the original.
    const double narrowed = span * 0.96;
    expectTime(t, 46000.0 + span * 0.02 - narrowed * 0.02, 46000.0 + span * 0.98 + narrowed * 0.02, "widened");
    // On the clock axis both zooms are recorded, and undo returns to the narrowed view.
    EXPECT_EQ(t.undoer.size(), 2u);
    t.charts->UndoScale();
    expectTime(t, 46000.0 + span * 0.02, 46000.0 + span * 0.98, "undone");
}

namespace {
// Keeps the index of the last sample the signal reported as processed.
struct LastProcessed : TSignalObserver {
    int index = -1;
    void sampleProcessed(const TSignal&, int i, double) override { index = i; }
};
}  // namespace

TEST(SignalChartsView, LiveInputMovesTheAxesForwardBySecondsOnceProcessingPassesTheRightEdge) {
    // The same input runs in live and stored mode; only live input may move the axes.
    for (std::uint8_t mode : {imLive, imStored}) {
        Charts t;
        t.scroller.setTotalSec(60.0);
        LastProcessed last;
        t.signal.addObserver(&last);
        ASSERT_TRUE(t.signal.BeginSignal(skUsbSensor, "live", 0.0, 60.0, 1.0 / 512, 46000.0, mode));
        const std::vector<double> x = ecg({}, 14.0);
        std::vector<double> counts(x.size());
        // The synthetic mV are turned into sensor counts at 819.2 counts per mV and rounded to
        // whole counts.
        for (std::size_t i = 0; i < x.size(); ++i) counts[i] = std::round(x[i] * 819.2);
        bool moved = false;
        // Samples arrive in blocks of 64, and the axes are checked after each block.
        for (std::size_t at = 0; at < counts.size(); at += 64) {
            t.signal.AppendSamples(counts.data() + at, static_cast<int>(std::min<std::size_t>(64, counts.size() - at)));
            const double processedSec = last.index / 512.0;
            // The expected shift is whole seconds past the 10 s edge: processed to 10.3 s gives
            // ceil(0.3) = 1, so the view is 1 to 11. It never goes negative, and stored input
            // never moves.
            const double k = mode == imLive ? std::max(0.0, std::ceil(processedSec - 10.0)) : 0.0;
            if (k > 0) moved = true;
            for (TSignalChartTag tag : kAll) {
                ASSERT_EQ(t.time(tag).first, k) << "processed to " << processedSec << " s";
                ASSERT_EQ(t.time(tag).second, 10.0 + k);
            }
        }
        EXPECT_EQ(moved, mode == imLive);
        // last is declared after t, so it is destroyed first; removing it here keeps the signal
        // from holding a pointer to it.
        t.signal.removeObserver(&last);
    }
}

TEST(SignalChartsView, AmplitudeAxesFollowTheModel) {
    Charts t;
    for (TChart* c : {&t.raw, &t.filtered, &t.processed}) {
        // The fixed range is ±1.5 mV, and its labels are drawn in the panel colour.
        EXPECT_EQ(c->leftAxis().max, 1.5);
        EXPECT_EQ(c->leftAxis().labelColour, c->panelColour) << "fixed ranges are read off the grid";
    }
    // One amplitude step widens ±1.5 to ±1.6 on all three charts.
    t.signal.ZoomAmplitude(+1);
    for (TChart* c : {&t.raw, &t.filtered, &t.processed}) {
        EXPECT_DOUBLE_EQ(c->leftAxis().min, -1.6);
        EXPECT_DOUBLE_EQ(c->leftAxis().max, 1.6);
    }
    // Stored signals now get automatic ranges, computed for the 10 s window; their labels turn
    // black.
    t.signal.FixedMvForStored = false;
    ASSERT_TRUE(loadStoredSignal(t.signal, ecg(), 0.0, "ecg", 1.0 / 512));
    const TAmplitudeRanges r = t.signal.amplitudeRanges(10.0);
    ASSERT_TRUE(r.Automatic);
    EXPECT_EQ(t.raw.leftAxis().min, r.Raw.Min);
    EXPECT_EQ(t.raw.leftAxis().max, r.Raw.Max);
    EXPECT_EQ(t.processed.leftAxis().max, r.Processed.Max);
    EXPECT_EQ(t.processed.leftAxis().labelColour, QColor(Qt::black));
}

TEST(SignalChartsView, ClockAxisBandSelectionPaintsTheBandAndZoomsOnlyWhenDraggedFarEnough) {
    Charts t;
    t.scroller.setTotalSec(600.0);
    t.scroller.setClockMode(true, 46000.0);
    TChart& c = t.processed;
    // The probe row is just under the top of the drawing rect; from and to are read off the x map
    // before any zoom changes it.
    const int y = c.drawingRect().top() + 3;
    const double from = c.xMap().value(200), to = c.xMap().value(300);

    mouse(c, QEvent::MouseButtonPress, 200, 50, Qt::LeftButton, Qt::LeftButton);
    mouse(c, QEvent::MouseMove, 205, 50, Qt::NoButton, Qt::LeftButton);
    // A 5-pixel drag paints no band and does not zoom on release; the view stays on the whole 600
    // s.
    EXPECT_EQ(c.renderImage().pixelColor(202, y), QColor(Qt::white)) << "narrower than 9 pixels";
    mouse(c, QEvent::MouseButtonRelease, 205, 50, Qt::LeftButton, Qt::NoButton);
    expectTime(t, 46000.0, 46000.0 + 600.0 / 86400.0, "a 5-pixel drag does not zoom");

    mouse(c, QEvent::MouseButtonPress, 200, 50, Qt::LeftButton, Qt::LeftButton);
    // A 100-pixel drag paints the band between 200 and 300, and x 350 outside it keeps the plot
    // colour.
    mouse(c, QEvent::MouseMove, 300, 50, Qt::NoButton, Qt::LeftButton);
    const QImage img = c.renderImage();
    EXPECT_EQ(img.pixelColor(250, y), bgr(0xFFEEEE));
    EXPECT_EQ(img.pixelColor(350, y), c.plotColour);
    // Release zooms all three charts to the band, records one undo step and clears the band.
    mouse(c, QEvent::MouseButtonRelease, 300, 50, Qt::LeftButton, Qt::NoButton);
    expectTime(t, from, to, "the band");
    EXPECT_EQ(t.undoer.size(), 1u);
    EXPECT_NE(c.renderImage().pixelColor(250, y), bgr(0xFFEEEE)) << "the band is gone";

    // A band dragged past the end of the record stops there.
    mouse(c, QEvent::MouseButtonPress, 300, 50, Qt::LeftButton, Qt::LeftButton);
    // Releasing far past the plot clips the view's end at the end of the record, 600 s after
    // 46000.
    mouse(c, QEvent::MouseButtonRelease, 5000, 50, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(t.time(ctRaw).second, 46000.0 + 600.0 / 86400.0);
}

TEST(SignalChartsView, RightButtonPansTheThreeTimeAxesTogether) {
    Charts t;
    t.scroller.setTotalSec(60.0);
    TChart& c = t.raw;
    // Seconds per pixel: the 10 s window spread over the plot's width.
    const double secPerPixel = 10.0 / (c.plotRect().right() - c.plotRect().left());
    // Dragging 50 pixels to the left moves the view later by 50 pixels' worth of time, within half
    // a pixel, and keeps its 10 s width.
    mouse(c, QEvent::MouseButtonPress, 300, 100, Qt::RightButton, Qt::RightButton);
    mouse(c, QEvent::MouseMove, 250, 100, Qt::NoButton, Qt::RightButton);
    mouse(c, QEvent::MouseButtonRelease, 250, 100, Qt::RightButton, Qt::NoButton);
    const auto moved = t.time(ctRaw);
    EXPECT_NEAR(moved.first, 50 * secPerPixel, secPerPixel / 2);
    EXPECT_NEAR(moved.second - moved.first, 10.0, 1e-9);
    EXPECT_EQ(t.time(ctFiltered), moved);
    EXPECT_EQ(t.time(ctProcessed), moved);
    // Moving without the button held does nothing more.
    mouse(c, QEvent::MouseMove, 100, 100, Qt::NoButton, Qt::NoButton);
    // A move without a held button leaves the view as it was.
    EXPECT_EQ(t.time(ctProcessed), moved);
}

TEST(SignalChartsView, ShowingACycleOutOfViewCentresItAndOneInViewStays) {
    Charts t;
    t.scroller.setTotalSec(60.0);
    ASSERT_TRUE(loadStoredSignal(t.signal, ecg(), 0.0, "ecg", 1.0 / 512));
    const auto& d = t.signal.data();
    ASSERT_GT(d.CyclesCount, 45);
    // Cycle number 5 (index 4) already lies in the first 10 s, so the view stays.
    t.charts->ShowCycle(5);
    expectTime(t, 0.0, 10.0, "in view");
    // Number 40 selects index 39, which is out of view, so the view centres on the cycle's
    // midpoint: left edge = (a + b) / 2 − 5, within one bar unit of 60 / 32767 s.
    t.charts->ShowCycle(40);
    EXPECT_EQ(t.signal.SelectedCycle, 39);
    const double a = d.Cycles[39].Start / 512.0, b = d.Cycles[40].Start / 512.0;
    EXPECT_NEAR(t.time(ctProcessed).first, (a + b) / 2 - 5.0, 60.0 / 32767);
    // The newest cycle has no end yet; it is still brought into view.
    t.charts->ShowCycle(d.CyclesCount);
    // The last cycle is shown even without an end, and since it lies at the end of the record the
    // view ends at 60.
    EXPECT_GE(d.Cycles[d.CyclesCount - 1].Start / 512.0, t.time(ctProcessed).first);
    EXPECT_EQ(t.time(ctProcessed).second, 60.0);
}
