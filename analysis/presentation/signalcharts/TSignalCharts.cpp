/*
 * Binds the raw, filtered and processed strips to one signal model and one scroller. The
 * constructor installs paint and mouse hooks on each strip and connects the scroll bar, and the
 * destructor removes each of these again. Time axes are rebuilt from the scroller whenever it
 * reports a change, and amplitude axes come from the model's ranges for the processed strip's
 * visible span. Every time-range change goes through setTimeRange, so the strips share one span.
 * Shift, clock-axis zoom and band zoom push the processed strip's axes onto the undo stack first.
 * On the clock axis the mouse drags a band that zooms on release; otherwise the panner gets the
 * mouse and the other strips follow.
 */
#include "analysis/presentation/signalcharts/TSignalCharts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "analysis/presentation/signalcharts/TSignalChartPainter.h"

namespace tessaryn::charts {

namespace {
// Tags double as indexes into charts_ and into the ranges array of setAmplitudeAxes, so each tag
// here must equal the array position of its strip: raw, filtered, processed.
constexpr TSignalChartTag kTags[3] = {ctRaw, ctFiltered, ctProcessed};
}

TSignalCharts::TSignalCharts(TSignal& signal, TChart& raw, TChart& filtered, TChart& processed, TScroller& scroller,
                             QScrollBar* scrollBar, TScaleUndoer& undoer, const TChartContext& context)
    : signal_(signal), charts_{&raw, &filtered, &processed}, scroller_(scroller), scrollBar_(scrollBar),
      undoer_(undoer), context_(context) {
    raw.setHint(QString::fromUtf8(kRawHint));
    filtered.setHint(QString::fromUtf8(kFilteredHint));
    processed.setHint(QString::fromUtf8(kProcessedHint));
    for (TSignalChartTag tag : kTags) {
        TChart& c = *charts_[tag];
        // Each lambda captures its tag by value, so one member function serves all three strips.
        // Each also captures this, which is why the destructor clears every hook.
        c.onBeforeDrawAxes = [this, tag](QPainter& p) { paintBand(tag, p); };
        c.onAfterDraw = [this, tag](QPainter& p) { paint(tag, p); };
        c.onMousePress = [this, tag](QMouseEvent* e) { mousePress(tag, e); };
        c.onMouseMove = [this, tag](QMouseEvent* e) { mouseMove(tag, e); };
        c.onMouseRelease = [this, tag](QMouseEvent* e) { mouseRelease(tag, e); };
    }
    if (scrollBar_) {
        scrollBar_->setRange(0, TScroller::kRange);
        scrollBar_->setSingleStep(TScroller::kSmallStep);
        scrollBar_->setPageStep(TScroller::kLargeStep);
        // The scroll bar is the connection's context object. The handle is kept so the destructor
        // can cut the link if this object is destroyed before the bar.
        scrollConnection_ = QObject::connect(scrollBar_, &QScrollBar::valueChanged, scrollBar_,
                                             [this](int value) { scroller_.scrollTo(value); });
    }
    // This replaces any earlier callback. From now on, every scroller change, such as a zoom or a
    // CenterOn in seconds mode, rebuilds all three time axes.
    scroller_.changed = [this] { layoutTimeAxes(); };
    signal_.addObserver(this);
    // Time axes come first because setAmplitudeAxes reads the processed strip's bottom-axis span
    // to choose the amplitude ranges.
    layoutTimeAxes();
    setAmplitudeAxes();
}

TSignalCharts::~TSignalCharts() {
    // Every hook installed by the constructor is undone here, so no callback can reach this object
    // after it is gone.
    signal_.removeObserver(this);
    scroller_.changed = nullptr;
    if (scrollConnection_) QObject::disconnect(scrollConnection_);
    for (TChart* c : charts_) {
        c->onBeforeDrawAxes = nullptr;
        c->onAfterDraw = nullptr;
        c->onMousePress = c->onMouseMove = c->onMouseRelease = nullptr;
    }
}

void TSignalCharts::setProcessingPageActive(bool on) {
    // Only the processed strip shows the counts and the heart rate, so only that strip is
    // repainted.
    processingPageActive_ = on;
    charts_[ctProcessed]->update();
}

void TSignalCharts::setGainMmPerMv(double mmPerMv) {
    // Only a gain of 40 within a tiny tolerance sets the flag; 40.0 sets it, while 20 or 40.5
    // clears it.
    gain40_ = std::abs(mmPerMv - 40.0) < 1e-9;
    repaint();
}

void TSignalCharts::repaint() {
    for (TChart* c : charts_) c->update();
}

// ---- axes ---------------------------------------------------------------------------

void TSignalCharts::setAmplitudeAxes() {
    const TChartAxis& time = charts_[ctProcessed]->bottomAxis();
    const TTimeScale ts = timeScale();
    // The model is given the visible duration, read from the processed strip's axis bounds and
    // converted through the time scale, so the same duration is passed in either axis mode.
    const TAmplitudeRanges r = signal_.amplitudeRanges(ts.toSec(time.max) - ts.toSec(time.min));
    // This array is indexed by tag, just like charts_.
    const TAmplitudeRange* ranges[3] = {&r.Raw, &r.Filtered, &r.Processed};
    for (TSignalChartTag tag : kTags) {
        TChart& c = *charts_[tag];
        TChartAxis& a = c.leftAxis();
        a.setRange(ranges[tag]->Min, ranges[tag]->Max);
        // Fixed ranges are read off the grid; their labels would only clutter the strip.
        a.labelColour = r.Automatic ? QColor(Qt::black) : c.panelColour;
        a.title.clear();
        c.update();
    }
}

void TSignalCharts::layoutTimeAxes() {
    const bool clock = scroller_.ClockMode();
    const bool english = context_.english;
    for (TSignalChartTag tag : kTags) {
        TChartAxis& b = charts_[tag]->bottomAxis();
        const bool main = tag == ctProcessed;
        b.dateTime = clock;
        // Only the processed strip shows time labels; in clock mode they use two lines and a label
        // size of 28 instead of 16.
        b.twoLineLabels = clock && main;
        b.labelsSize = clock && main ? 28 : 16;
        if (clock) {
            // In clock mode, axis values are fractions of a day, so this increment is one second.
            b.increment = 1.0 / 86400.0;
            b.title.clear();
            b.titleSize = 1;
            // The wide separation of 1000 on the side strips goes with an empty format, so those
            // strips show grid lines but no text.
            b.labelSeparation = main ? 100 : 1000;
            if (main)
                b.format = [english](double v) { return clockLabel(v, english); };
            else
                b.format = [](double) { return QString(); };
        } else if (main) {
            b.increment = 0.1;
            b.format = secondsLabel;
            b.title = english ? QStringLiteral("seconds") : QStringLiteral("секунды");
            b.titleSize = 14;
            b.labelSeparation = 300;
        } else {
            b.increment = 1.0;
            b.format = [](double) { return QString(); };
            b.title.clear();
            b.titleSize = 1;
            b.labelSeparation = 1000;
        }
    }
    // setTimeRange also repaints all three strips.
    const auto [lo, hi] = scroller_.visibleRange();
    setTimeRange(lo, hi);
    if (scrollBar_) {
        // Without the blocker, setValue would emit valueChanged, which calls scrollTo and then
        // changed, which calls this function again.
        const QSignalBlocker block(scrollBar_);
        scrollBar_->setValue(scroller_.position());
        scrollBar_->setEnabled(scroller_.scrollEnabled());
        scrollBar_->setHidden(clock);
    }
}

void TSignalCharts::setTimeRange(double lo, double hi) {
    for (TChart* c : charts_) {
        c->bottomAxis().setRange(lo, hi);
        c->update();
    }
}

void TSignalCharts::pushView() {
    const TChart& c = *charts_[ctProcessed];
    // UndoScale restores only the two time bounds of this entry; the amplitude bounds are stored
    // but not used.
    undoer_.Push(c.leftAxis().min, c.leftAxis().max, c.bottomAxis().min, c.bottomAxis().max);
}

// ---- commands -----------------------------------------------------------------------

void TSignalCharts::ShiftTime(int direction) {
    if (direction == 0) return;
    pushView();
    const TChartAxis& b = charts_[ctProcessed]->bottomAxis();
    // The step grows with direction: span 10, ShiftPercent 25 and direction +1 give a step of 2.5,
    // so 0..10 becomes 2.5..12.5.
    const double step = direction * b.span() * signal_.ShiftPercent / 100.0;
    setTimeRange(b.min + step, b.max + step);
}

void TSignalCharts::ZoomTime(int direction) {
    if (direction == 0) return;
    if (!scroller_.ClockMode()) {
        // In seconds mode the scroller handles the zoom itself, and nothing is pushed onto the
        // undo stack.
        scroller_.ZoomTime(direction);  // the scroller lays the axes out again
        return;
    }
    pushView();
    const TChartAxis& b = charts_[ctProcessed]->bottomAxis();
    // Only the sign of direction matters. With span 10 and ShiftPercent 25, zooming in trims 2.5
    // from each end (5 wide) and zooming out widens the view to 15.
    const double step = (direction > 0 ? 1 : -1) * b.span() * signal_.ShiftPercent / 100.0;
    setTimeRange(b.min + step, b.max - step);
}

void TSignalCharts::UndoScale() {
    // An empty undo stack leaves the view unchanged.
    if (const auto e = undoer_.Pop()) setTimeRange(e->BottomMin, e->BottomMax);
}

void TSignalCharts::ResetScale() {
    // Before any signal has finished there is no initial view; in that case only the undo stack is
    // cleared.
    if (initialView_) setTimeRange(initialView_->TimeMin, initialView_->TimeMax);
    undoer_.Clear();
}

void TSignalCharts::CenterOn(double fromSec, double toSec) {
    if (!scroller_.ClockMode()) {
        scroller_.CenterOn(fromSec, toSec);
        return;
    }
    // The clock axis has no scroll bar; a cycle shown there is centred in the present
    // view width, kept inside the record, so it does not stay out of sight.
    const TTimeScale ts = timeScale();
    const TChartAxis& b = charts_[ctProcessed]->bottomAxis();
    const double span = b.span();
    const auto [first, end] = scroller_.visibleRange();
    double lo = ts.toAxis((fromSec + toSec) / 2.0) - span / 2.0;
    // The view is clamped to the scroller's range. Example: span 0.01 and a centre of 0.5 give lo
    // 0.495; with end 0.5, lo becomes 0.49. If the span is wider than the record, lo goes to
    // first.
    lo = std::max(first, std::min(lo, end - span));
    setTimeRange(lo, lo + span);
}

void TSignalCharts::ShowCycle(int number, bool on) {
    signal_.SelectCycle(number, on);
    // Centring happens only when turning a cycle on and the model then reports a selected cycle
    // (SelectedCycle not negative).
    if (on && signal_.SelectedCycle >= 0) {
        const double period = signal_.SamplePeriod();
        auto range = signal_.cycleTimeRange(number);
        if (!range) {  // the newest cycle runs to the newest sample
            const strovel::TStreamData& d = signal_.data();
            // Cycle numbers are 1-based, hence number - 1. A negative sample count counts as zero,
            // and 5120 samples at 1/512 s end the range at 10 s.
            range = std::pair{d.Cycles[static_cast<std::size_t>(number) - 1].Start * period,
                              std::max(0, d.SamplesCount) * period};
        }
        const TTimeScale ts = timeScale();
        const TChartAxis& b = charts_[ctProcessed]->bottomAxis();
        // A cycle that already fits inside the view leaves it unchanged; only one that sticks out
        // on either side is centred.
        if (range->first < ts.toSec(b.min) || range->second > ts.toSec(b.max)) CenterOn(range->first, range->second);
    }
    repaint();
}

// ---- the model ----------------------------------------------------------------------

void TSignalCharts::signalBegan(const TSignal&) {
    // A new signal drops all state tied to the previous one: progress, reset view, band, undo
    // history and wave labels.
    progress_.reset();
    initialView_.reset();
    band_.reset();
    undoer_.Clear();
    marks_.Clear();
    setAmplitudeAxes();
    repaint();
}

void TSignalCharts::sampleProcessed(const TSignal& s, int index, double) {
    // Only live input moves the view as samples arrive.
    if (s.InputMode() != imLive) return;
    const TTimeScale ts = timeScale();
    const TChartAxis& b = charts_[ctProcessed]->bottomAxis();
    // With a view of 0..10 s and a period of 1/512 s, sample 5121 lands at about 10.002 s, so the
    // view moves one second to 1..11.
    if (index * s.SamplePeriod() > ts.toSec(b.max)) {
        const double second = ts.clock ? 1.0 / 86400.0 : 1.0;
        setTimeRange(b.min + second, b.max + second);
    }
}

void TSignalCharts::samplesAppended(const TSignal&) { repaint(); }

void TSignalCharts::signalFinished(const TSignal&) {
    setAmplitudeAxes();
    const TChart& c = *charts_[ctProcessed];
    // The view is taken after the amplitude axes are set, so ResetScale later returns to the
    // processed strip's final view.
    initialView_ = TView{c.bottomAxis().min, c.bottomAxis().max, c.leftAxis().min, c.leftAxis().max};
    repaint();
}

// The record is only stored here; it appears on the next repaint.
void TSignalCharts::progress(const TSignal&, const TInfoStruc& info) { progress_ = info; }

void TSignalCharts::amplitudeChanged(const TSignal&) {
    setAmplitudeAxes();
    repaint();
}

// ---- painting and the mouse ---------------------------------------------------------

void TSignalCharts::paint(TSignalChartTag tag, QPainter& p) {
    // The progress record is passed as a pointer into the optional, or as null while no record has
    // arrived.
    const TSignalPaintInput in{signal_,      tag, timeScale(), context_.english, gain40_, processingPageActive_,
                               progress_ ? &*progress_ : nullptr, &marks_};
    paintSignalChart(p, *charts_[tag], in);
}

void TSignalCharts::paintBand(TSignalChartTag tag, QPainter& p) {
    // Only the strip where the band was started paints it.
    if (!band_ || band_->chart != tag) return;
    const TChart& c = *charts_[tag];
    const int a = c.xPixel(band_->from), b = c.xPixel(band_->to);
    const QRect dr = c.drawingRect();
    // The edges are sorted so a leftward drag works too, and the band is cut to the drawing area.
    const QRect band = QRect(QPoint(std::min(a, b), dr.top()), QPoint(std::max(a, b), dr.bottom())) & dr;
    // A band too narrow to zoom into stays white.
    p.fillRect(band, std::abs(b - a) < 9 ? QColor(Qt::white) : bgr(0xFFEEEE));
}

void TSignalCharts::mousePress(TSignalChartTag tag, QMouseEvent* e) {
    TChart& c = *charts_[tag];
    if (!scroller_.ClockMode()) {
        // In seconds mode, all mouse handling goes to the panner.
        panner_.press(c, e);
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    const int x = e->position().toPoint().x();
    const double v = c.xMap().value(x);
    // The band starts with zero width; the press position in pixels is kept to measure the drag on
    // release.
    band_ = TBand{tag, v, v, x};
    c.update();
}

void TSignalCharts::mouseMove(TSignalChartTag tag, QMouseEvent* e) {
    TChart& c = *charts_[tag];
    if (!scroller_.ClockMode()) {
        // The other strips follow only when the panner reports that it moved this one.
        if (!panner_.move(c, e)) return;
        // The three strips show one time span: the others follow the panned chart.
        for (TChart* other : charts_) {
            if (other == &c) continue;
            other->bottomAxis().setRange(c.bottomAxis().min, c.bottomAxis().max);
            other->update();
        }
        return;
    }
    // Moves on another strip, or moves without the left button held, leave the band unchanged.
    if (!band_ || band_->chart != tag || !(e->buttons() & Qt::LeftButton)) return;
    band_->to = c.xMap().value(e->position().toPoint().x());
    c.update();
}

void TSignalCharts::mouseRelease(TSignalChartTag tag, QMouseEvent* e) {
    TChart& c = *charts_[tag];
    if (!scroller_.ClockMode()) {
        panner_.release(e);
        return;
    }
    if (!band_ || band_->chart != tag || e->button() != Qt::LeftButton) return;
    TBand band = *band_;
    // The band is cleared before any zoom, so it stops being painted whether or not the view
    // changes.
    band_.reset();
    band.to = c.xMap().value(e->position().toPoint().x());  // the band ends where the button is let go
    const auto [first, end] = scroller_.visibleRange();
    const double a = std::clamp(std::min(band.from, band.to), first, end);
    // Both ends are clamped to the record; a drag from 0.3 to 0.1 with range 0.2..0.9 gives a =
    // 0.2 and b = 0.3.
    const double b = std::clamp(std::max(band.from, band.to), first, end);
    const bool moved = std::abs(e->position().toPoint().x() - band.pressX) > 8;
    // A drag of 8 pixels or less, or a band clamped to a single value, counts as a click and
    // leaves the view alone.
    if (a != b && moved) {
        pushView();
        setTimeRange(a, b);
    }
    // This repaint removes the band from the strip.
    c.update();
}

}  // namespace tessaryn::charts
