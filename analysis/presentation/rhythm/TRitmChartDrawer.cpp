/*
 * Draws the rhythmogram through two chart hooks. drawBands paints the heart-rate bands before the
 * axes, and drawRhythm paints the intervals after them, as two polylines or as bars per beat.
 * SetRhythm sets the window to the smaller of the creation width and the record length and
 * disables the scroll bar. EnableScrolling, called afterwards, enables the bar only for longer
 * records and moves it to the current view. Moving the bar runs onScroll, which shifts the bottom
 * axis by a window of fixed width.
 */
#include "analysis/presentation/rhythm/TRitmChartDrawer.h"

#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>

#include "analysis/presentation/rhythm/RhythmDrawing.h"

namespace tessaryn::charts {

using namespace rhythm;

TRitmChartDrawer::TRitmChartDrawer(TChart& chart, bool palisade, int windowBeats, QScrollBar* scrollBar,
                                   const TChartContext& context)
    : chart_(&chart), scroll_(scrollBar), palisade_(palisade),
      createdWindow_(std::max(1, windowBeats)), window_(createdWindow_) {
    chart.setHint(tr2(context.english, "Ритмограмма", "Rhythmogram"));
    chart.leftAxis().title = tr2(context.english, "RR, с", "RR, s");
    chart.bottomAxis().title = tr2(context.english, "Номер удара", "Beat number");
    chart.setRanges(0.0, window_, kIntervalAxisMin, kIntervalAxisMax);
    chart.onBeforeDrawAxes = [this](QPainter& p) { drawBands(p); };
    chart.onAfterDraw = [this](QPainter& p) { drawRhythm(p); };
    hookPanning(chart, panner_);
    if (scroll_) {
        scroll_->setRange(0, kScrollMax);
        scroll_->setSingleStep(kScrollSmallStep);
        scroll_->setPageStep(kScrollLargeStep);
        // The bar stays disabled until a record is set and EnableScrolling finds it longer than
        // the window.
        scroll_->setEnabled(false);
        // The connection is kept so that the destructor can cut it; the lambda captures this.
        scrolled_ = QObject::connect(scroll_, &QScrollBar::valueChanged, [this](int v) { onScroll(v); });
    }
}

TRitmChartDrawer::~TRitmChartDrawer() {
    QObject::disconnect(scrolled_);
    if (chart_) chart_->clearHooks();
}

// Window width: a whole 24-hour record squeezed into one view shows nothing a
// physician can read, so the window stays at the width given at creation and the
// bar scrolls through longer records; a record shorter than that fills the view.
void TRitmChartDrawer::SetRhythm(const strovel::TRitmStruc& rhythm) {
    rhythm_ = rhythm;
    // For example, with a window of 70 and 20 beats, length() is 21, so the window becomes 21 and
    // the last beat sits at x = 20; with 500 beats the window stays at 70.
    window_ = int(std::min<double>(createdWindow_, length()));
    if (scroll_) {
        // Signals are blocked so the reset does not run onScroll; setRanges below sets the view
        // directly.
        const QSignalBlocker quiet(scroll_);
        scroll_->setValue(0);
        scroll_->setEnabled(false);
    }
    if (chart_) chart_->setRanges(0.0, window_, kIntervalAxisMin, kIntervalAxisMax);
}

void TRitmChartDrawer::EnableScrolling() {
    if (!scroll_) return;
    // The window is compared with length(), not with the beat count: 70 beats give a length of 71,
    // which is longer than a 70-beat window, so the bar is enabled.
    const bool longer = window_ < length();
    scroll_->setEnabled(longer);
    if (!longer || !chart_) return;
    const QSignalBlocker quiet(scroll_);
    // The bar follows the axis start, which panning may have moved, without running onScroll.
    scroll_->setValue(windowStartToScroll(chart_->bottomAxis().min, length(), window_));
}

void TRitmChartDrawer::SetPalisade(bool palisade) {
    palisade_ = palisade;
    if (chart_) chart_->update();
}

void TRitmChartDrawer::onScroll(int position) {
    if (!chart_) return;
    // Only the start of the window moves; its width stays as SetRhythm set it.
    const double start = scrollToWindowStart(position, length(), window_);
    chart_->bottomAxis().setRange(start, start + window_);
    chart_->update();
}

void TRitmChartDrawer::drawBands(QPainter& p) {
    const TDrawingClip clip(p, *chart_);
    const QRect area = chart_->drawingRect();
    const TPixelMap ym = chart_->yMap();
    // Bands are filled in the order of kRhythmBands, so a later band covers an earlier one where
    // they overlap.
    for (const TRhythmBand& b : kRhythmBands) {
        // Pixels grow downwards: the upper value sits at the top of the band.
        const int top = std::max(area.top(), ym(b.upper));
        const int bottom = std::min(area.bottom(), ym(b.lower));
        // A band wholly outside the drawing area ends up with bottom < top after clamping and is
        // skipped.
        if (bottom < top) continue;
        // The +1 is there because top and bottom are both inclusive pixel rows.
        p.fillRect(QRect(area.left(), top, area.width(), bottom - top + 1), bgr(b.colour));
    }
}

void TRitmChartDrawer::drawRhythm(QPainter& p) {
    // With no corrected intervals nothing is drawn, even if raw intervals exist.
    if (rhythm_.NN.empty()) return;
    const TDrawingClip clip(p, *chart_);
    if (palisade_)
        drawPalisade(p);
    else
        drawEnvelope(p);
}

void TRitmChartDrawer::drawEnvelope(QPainter& p) {
    const TPixelMap xm = chart_->xMap(), ym = chart_->yMap();
    p.setBrush(Qt::NoBrush);
    // A line through one point draws nothing; a single beat still shows as a dot.
    auto line = [&p](const QPolygon& pts, std::uint32_t colour) {
        p.setPen(QPen(bgr(colour), 2, Qt::SolidLine, Qt::SquareCap));
        if (pts.size() == 1)
            p.drawPoint(pts.first());
        else
            p.drawPolyline(pts);
    };
    // The raw intervals go first in red, so the corrected black line lies over them where the two
    // coincide.
    line(intervalPolyline(rhythm_.NNRaw, xm, ym), 0x0000FF);
    line(intervalPolyline(rhythm_.NN, xm, ym), 0x000000);
}

void TRitmChartDrawer::drawPalisade(QPainter& p) {
    const TPixelMap xm = chart_->xMap(), ym = chart_->yMap();
    // The bars run down to the plot rectangle's bottom, not to the bottom of the drawing area.
    const int bottom = chart_->plotRect().bottom();
    const QPen black(bgr(0x000000), 1, Qt::SolidLine);
    const QPen red(bgr(0x0000FF), 1, Qt::DotLine);
    // Each bar is two one-pixel lines side by side; the interval comes in milliseconds and the
    // axis is in seconds.
    auto bar = [&](int x, double ms, const QPen& pen) {
        p.setPen(pen);
        const int y = ym(ms / 1000.0);
        p.drawLine(x, y, x, bottom);
        p.drawLine(x + 1, y, x + 1, bottom);
    };
    // The longer of the two series sets the beat count, so a beat present in only one series still
    // gets its bar.
    const std::size_t n = std::max(rhythm_.NN.size(), rhythm_.NNRaw.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Beat i sits at x = i + 1, in line with length().
        const int x = xm(double(i + 1));
        const bool hasNN = i < rhythm_.NN.size(), hasRaw = i < rhythm_.NNRaw.size();
        // The taller bar first, so the shorter one stays visible over it; on a tie the
        // corrected (black) bar ends on top.
        const bool blackFirst = hasNN && hasRaw && rhythm_.NN[i] > rhythm_.NNRaw[i];
        if (blackFirst) {
            bar(x, rhythm_.NN[i], black);
            bar(x, rhythm_.NNRaw[i], red);
        } else {
            if (hasRaw) bar(x, rhythm_.NNRaw[i], red);
            if (hasNN) bar(x, rhythm_.NN[i], black);
        }
    }
}

}  // namespace tessaryn::charts
