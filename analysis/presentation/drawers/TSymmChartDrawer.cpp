/*
 * Draws the per-cycle symmetry chart. Background bands chosen by T-wave mode are painted before
 * the axes; bars, two averaged polylines, a T-sign badge and a hover label are painted after. The
 * horizontal axis is a window of window_ cycles that moves by panning, by FollowLatest as records
 * arrive, or by the scroll bar. The bar's 0..kSymmScrollMax position maps to a window start
 * through symmetryWindowStart and back through symmetryScrollPosition. A double click on the
 * hovered bar asks the main window to show that cycle, highlights it during pause, then withdraws
 * the request.
 */
#include "analysis/presentation/drawers/TSymmChartDrawer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QThread>

#include "analysis/presentation/drawers/DrawerPaint.h"
#include "analysis/presentation/drawers/TWaveModeRule.h"

namespace tessaryn::charts {

TSymmChartDrawer::TSymmChartDrawer(const TChartContext& context) : ctx_(context) {
    // The default pause disables the top-level window and processes events for 750 ms in 5 ms
    // sleeps, so scheduled repaints run while input is blocked. doubleClick skips pause when it is
    // empty.
    pause = [this] {
        QWidget* top = chart_ ? chart_->window() : nullptr;
        if (top) top->setEnabled(false);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 750) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(5);
        }
        if (top) top->setEnabled(true);
    };
}

TSymmChartDrawer::~TSymmChartDrawer() {
    QObject::disconnect(scrollConnection_);
    if (chart_) chart_->clearHooks();
}

void TSymmChartDrawer::Create(TChart& chart, bool showMean, bool showSlidingAverage, bool showBars,
                              int windowWidth, QScrollBar* scrollBar) {
    chart_ = &chart;
    showMean_ = showMean;
    showSliding_ = showSlidingAverage;
    showBars_ = showBars;
    // At least one cycle wide, so the bottom axis never has zero span.
    window_ = std::max(1, windowWidth);
    scroll_ = scrollBar;
    chart.onBeforeDrawAxes = [this](QPainter& p) { drawBackground(p); };
    chart.onAfterDraw = [this](QPainter& p) { draw(p); };
    chart.onMousePress = [this](QMouseEvent* e) { panner_.press(*chart_, e); };
    chart.onMouseMove = [this](QMouseEvent* e) { mouseMove(e); };
    chart.onMouseRelease = [this](QMouseEvent* e) { panner_.release(e); };
    chart.onDoubleClick = [this](QMouseEvent*) { doubleClick(); };
    if (scroll_) {
        scroll_->setRange(0, kSymmScrollMax);
        // Arrow steps move a twentieth of the range, and page steps move a tenth.
        scroll_->setSingleStep(kSymmScrollMax / 20);
        scroll_->setPageStep(kSymmScrollMax / 10);
        // The chart is the connection's context object, so Qt also drops the connection if the
        // chart is destroyed first.
        scrollConnection_ = QObject::connect(scroll_, &QScrollBar::valueChanged, &chart, [this](int v) { scrolled(v); });
    }
}

void TSymmChartDrawer::ResetView() {
    // Scrolling stays off until FitWindow finds more records than the window holds.
    if (scroll_) scroll_->setEnabled(false);
    SetVerticalRange();
    if (chart_) chart_->bottomAxis().setRange(0, window_);
    Repaint();
}

void TSymmChartDrawer::SetVerticalRange() {
    if (!chart_) return;
    const TRange r = symmetryVerticalRange(mode_);
    chart_->leftAxis().setRange(r.min, r.max);
    Repaint();
}

void TSymmChartDrawer::setWindowStart(double start) {
    chart_->bottomAxis().setRange(start, start + window_);
    Repaint();
}

void TSymmChartDrawer::FollowLatest() {
    if (!chart_) return;
    const TChartAxis& b = chart_->bottomAxis();
    // Once the records in use reach the right edge, each call slides the window one cycle right.
    // Example: a window of 0..20 with 20 records becomes 1..21.
    if (count() >= b.max) setWindowStart(b.min + 1.0);
}

void TSymmChartDrawer::FitWindow() {
    if (!chart_) return;
    const TChartAxis& b = chart_->bottomAxis();
    const TRange r = symmetryFitWindow({b.min, b.max}, count());
    chart_->bottomAxis().setRange(r.min, r.max);
    EnableScrolling();
    Repaint();
}

void TSymmChartDrawer::EnableScrolling() {
    if (!scroll_ || !chart_) return;
    // Scrolling is offered only when there are more records than the window shows.
    const bool on = window_ < count();
    scroll_->setEnabled(on);
    if (!on) return;
    // Moving the thumb must not move the window again through the rounded mapping.
    const QSignalBlocker block(scroll_);
    scroll_->setValue(symmetryScrollPosition(chart_->bottomAxis().min, count(), window_));
}

void TSymmChartDrawer::scrolled(int position) {
    if (!chart_) return;
    // The scroll position is mapped back through the record count, so the same thumb position
    // lands on a different start as records are added.
    setWindowStart(symmetryWindowStart(position, count(), window_));
}

void TSymmChartDrawer::SetShowBars(bool on) {
    showBars_ = on;
    Repaint();
}
void TSymmChartDrawer::SetShowSlidingAverage(bool on) {
    showSliding_ = on;
    Repaint();
}
void TSymmChartDrawer::SetShowMean(bool on) {
    showMean_ = on;
    Repaint();
}

void TSymmChartDrawer::Repaint() {
    if (chart_) chart_->update();
}

void TSymmChartDrawer::mouseMove(QMouseEvent* e) {
    panner_.move(*chart_, e);
    const TPixelMap xm = chart_->xMap();
    // One slot per record, and records with a negative CycleIndex stay empty so they cannot be
    // hovered. Bar i sits at axis position i + 1, and the class reads hovered_ k as record k - 1.
    std::vector<std::optional<int>> bars(static_cast<std::size_t>(count()));
    for (int i = 0; i < count(); ++i)
        if (list_[std::size_t(i)].CycleIndex >= 0) bars[std::size_t(i)] = xm(i + 1);
    hovered_ = nearestBar(bars, int(std::lround(e->position().x())));
}

void TSymmChartDrawer::doubleClick() {
    // Nothing happens when nothing is hovered, when the hover is stale because the list shrank, or
    // when input is busy (any answer but 0).
    if (hovered_ <= 0 || hovered_ > count()) return;
    if (platform::sendMessage(ctx_.mainWindow, kMsgIsInputBusy, 0, 0) != 0) return;
    // The cycle number sent is 1-based: CycleIndex + 1.
    const platform::WParam cycle = platform::WParam(list_[std::size_t(hovered_ - 1)].CycleIndex + 1);
    highlight_ = true;
    Repaint();
    // Repaint only schedules a paint. The default pause processes events, and that is when the
    // blue bar and label actually appear, between the messages sent with 1 and with 0.
    platform::sendMessage(ctx_.mainWindow, kMsgShowCycle, cycle, 1);
    if (pause) pause();
    platform::sendMessage(ctx_.mainWindow, kMsgShowCycle, cycle, 0);
    highlight_ = false;
    Repaint();
}

void TSymmChartDrawer::drawBackground(QPainter& p) {
    if (symmetryAnalysisImpossible(ctx_.negativeT, mode_)) return;
    TDrawingClip clip(p, *chart_);
    const QRect area = chart_->drawingRect();
    // Mode 1 fills the whole area with one colour. Mode 0 splits it at symmetry 0.7 and 1.0 into
    // three bands once records exist. Any other mode leaves the area unfilled.
    if (mode_ == 1) {
        p.fillRect(area, bgr(0xB0B5FF));
    } else if (mode_ == 0 && count() > 0) {
        const TPixelMap ym = chart_->yMap();
        const int y07 = ym(0.7), y10 = ym(1.0);
        // Pixels grow downwards: the lowest symmetry band is at the bottom.
        p.fillRect(QRect(QPoint(area.left(), y07), QPoint(area.right(), area.bottom())), bgr(0xB0FFB5));
        // Each band stops one pixel above the next, so the bands do not overlap.
        p.fillRect(QRect(QPoint(area.left(), y10), QPoint(area.right(), y07 - 1)), bgr(0xB0FFFF));
        p.fillRect(QRect(QPoint(area.left(), area.top()), QPoint(area.right(), y10 - 1)), bgr(0xB0B5FF));
    }
}

void TSymmChartDrawer::draw(QPainter& p) {
    const QRect plot = chart_->plotRect();
    if (symmetryAnalysisImpossible(ctx_.negativeT, mode_)) {
        drawNotice(p, plot, QString::fromStdString(symmetryImpossibleText(ctx_.english)));
        return;
    }
    TDrawingClip clip(p, *chart_);
    const TPixelMap xm = chart_->xMap(), ym = chart_->yMap();
    const int n = count();
    // The highlight is drawn only while hovered_ still names a record in use.
    const bool lit = highlight_ && hovered_ > 0 && hovered_ <= n;
    if (showBars_) {
        for (int i = 0; i < n; ++i) {
            const strovel::TST& st = list_[std::size_t(i)];
            if (st.CycleIndex < 0) continue;
            const bool blue = lit && hovered_ == i + 1;
            p.setPen(QPen(blue ? QColor(Qt::blue) : QColor(Qt::black), blue ? 3 : 2, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(xm(i + 1), ym(st.Symmetry), xm(i + 1), plot.bottom());
        }
    }
    int shown = n;
    // A trailing record with CycleIndex -1 is left out of the polylines.
    if (n > 0 && list_[std::size_t(n - 1)].CycleIndex == -1) --shown;
    auto polyline = [&](double strovel::TST::*field, const QColor& colour) {
        p.setPen(QPen(colour, 2));
        TPixelPolyline line(p);
        // The polylines skip the first two and last two of the shown records. With shown = 10,
        // they join records 2 to 7 at axis positions 3 to 8.
        for (int i = 2; i <= shown - 3; ++i) line.to(QPoint(xm(i + 1), ym(list_[std::size_t(i)].*field)));
    };
    if (shown > 4 && showSliding_) polyline(&strovel::TST::SlidingAverage, Qt::blue);
    if (shown > 3 && showMean_) polyline(&strovel::TST::RunningMean, Qt::red);

    // The badge shows the sign of T only for modes 0 and 1, and only when the context's negativeT
    // flag is set.
    if ((mode_ == 0 || mode_ == 1) && ctx_.negativeT) {
        QFont f("Times New Roman");
        f.setPointSize(8);
        p.setFont(f);
        const QString text = mode_ == 0 ? " T(+) " : " T(-) ";
        const QFontMetrics fm(f);
        // The box adds one pixel of padding each way around the text and sits one pixel in from
        // the plot corner.
        const QRect box(plot.left() + 1, plot.top() + 1, fm.horizontalAdvance(text) + 2, fm.height() + 2);
        const QPalette pal = QApplication::palette();
        p.fillRect(box, pal.color(QPalette::Button));
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter, text);
        // Sunken frame: shadow top and left, light bottom and right.
        p.setPen(QPen(Qt::gray, 1));
        p.drawLine(box.topLeft(), box.topRight());
        p.drawLine(box.topLeft(), box.bottomLeft());
        p.setPen(QPen(pal.color(QPalette::Base), 1));
        p.drawLine(box.bottomLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomRight());
    }

    if (lit) {
        const strovel::TST& st = list_[std::size_t(hovered_ - 1)];
        QFont f("Arial");
        f.setPointSize(8);
        f.setItalic(true);
        p.setFont(f);
        // Three significant digits.
        const QString text = QString::number(st.Symmetry, 'g', 3);
        const QFontMetrics fm(f);
        QRect box(0, 0, fm.horizontalAdvance(text) + 2, fm.height());
        // The label is centred over the bar and ends two pixels above its top.
        box.moveCenter(QPoint(xm(hovered_), 0));
        box.moveBottom(ym(st.Symmetry) - 2);
        // Kept inside the plot.
        const QRect area = chart_->drawingRect();
        if (box.left() < area.left()) box.moveLeft(area.left());
        if (box.right() > area.right()) box.moveRight(area.right());
        if (box.top() < area.top()) box.moveTop(area.top());
        if (box.bottom() > area.bottom()) box.moveBottom(area.bottom());
        p.fillRect(box, bgr(0xFFFFFE));
        p.setPen(Qt::blue);
        p.drawText(box, Qt::AlignCenter, text);
    }
}

}  // namespace tessaryn::charts
