/*
 * Draws the live phase trajectory on a TChart. Create installs draw as the chart's before-axes
 * hook and hooks panning. Reset starts a new trajectory and restores the default view. AddSample
 * feeds TPhaseTrajectory, and FitScale or ApplyRanges turn the stored x_/y_ ranges into chart
 * axes. Drawing walks the last window of points and colours each segment by age through
 * TPhaseTrajectory::segmentColour. The destructor clears the chart's hooks, so no stored lambda
 * can call back into a destroyed drawer.
 */
#include "analysis/presentation/drawers/TFTDrawer.h"

#include <QMouseEvent>

#include "analysis/presentation/drawers/DrawerPaint.h"

namespace tessaryn::charts {

TFTDrawer::~TFTDrawer() {
    // The hooks capture this; clearing them stops the chart calling into a drawer that no longer
    // exists.
    if (chart_) chart_->clearHooks();
}

void TFTDrawer::Create(TChart& chart) {
    chart_ = &chart;
    chart.onBeforeDrawAxes = [this](QPainter& p) { draw(p); };
    hookPanning(chart, panner_);
}

void TFTDrawer::Reset(int capacity, double samplePeriodSec) {
    trajectory_.Reset(capacity, samplePeriodSec);
    x_ = {-0.15, 0.15};
    y_ = {-0.8, 1.5};
    ApplyRanges();
}

void TFTDrawer::FitScale(int points, int skipNewest) {
    const int n = trajectory_.count();
    // Example: with n = 1000, skipNewest = 50 and points = 300, the span is [650, 950). A negative
    // skipNewest counts as zero, and extremes clamps a negative start to 0.
    const int to = n - std::max(0, skipNewest);
    const TExtremes e = trajectory_.extremes(to - points, to);
    // No point in the span (too early in the record): keep the present view.
    if (!e.any) return;
    x_ = e.x;
    y_ = e.y;
    ApplyRanges();
}

void TFTDrawer::ApplyRanges() {
    if (!chart_) return;
    // When this returns nothing, the chart keeps its ranges and applied_ keeps the last axes that
    // were set.
    const auto axes = phaseTrajectoryAxes(x_, y_, chart_->width(), chart_->height());
    if (!axes) return;
    chart_->setRanges(axes->x.min, axes->x.max, axes->y.min, axes->y.max);
    applied_ = axes;
}

void TFTDrawer::Repaint() {
    if (chart_) chart_->update();
}

void TFTDrawer::draw(QPainter& p) {
    const int count = trajectory_.count();
    if (count == 0) return;
    TDrawingClip clip(p, *chart_);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const TTrajectoryWindow w = trajectory_.window();
    const TPixelMap xm = chart_->xMap(), ym = chart_->yMap();
    // Segments start at the first point of the window. A point that maps to the same pixel as the
    // last drawn one is skipped, and last moves only when a segment is drawn.
    QPoint last(xm(trajectory_.x(w.start)), ym(trajectory_.y(w.start)));
    for (int i = w.start + 1; i < count; ++i) {
        const QPoint pt(xm(trajectory_.x(i)), ym(trajectory_.y(i)));
        if (pt == last) continue;
        p.setPen(QPen(bgr(TPhaseTrajectory::segmentColour(i, count, w.third)), 1));
        p.drawLine(last, pt);
        last = pt;
    }
}

}  // namespace tessaryn::charts
