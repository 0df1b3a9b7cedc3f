/*
 * Draws the NN-interval histogram as bars over a fixed view of 0.3 to 1.7 s by 0 to 100 percent.
 * barRect turns a class index and its share into a rectangle in axis units. draw maps each
 * rectangle to pixels and paints it in the after-draw hook that the base class installs.
 */
#include "analysis/presentation/rhythm/THistChartDrawer.h"

#include <QPainter>

#include <algorithm>

#include "analysis/presentation/rhythm/RhythmDrawing.h"

namespace tessaryn::charts {

using namespace rhythm;

THistChartDrawer::THistChartDrawer(TChart& chart, const TChartContext& context)
    : TRhythmChart(chart, tr2(context.english, "Гистограмма", "Histogram"),
                   tr2(context.english, "Доля, %", "Share, %"),
                   tr2(context.english, "RR, с", "RR, s")) {
    chart.setRanges(0.3, 1.7, 0.0, 100.0);
}

QRectF THistChartDrawer::barRect(int i, double percent) {
    // For example, class 0 spans 0.30 to 0.35 s and class 27 spans 1.65 to 1.70 s, the right edge
    // of the view.
    const double left = (300.0 + 50.0 * i) / 1000.0;
    const double right = (300.0 + 50.0 * (i + 1)) / 1000.0;
    return QRectF(QPointF(left, 0.0), QPointF(right, percent));
}

void THistChartDrawer::draw(QPainter& p) {
    // With fewer than two intervals no bars are drawn, even if the histogram holds values.
    if (rhythm_.NN.size() < 2) return;
    const TDrawingClip clip(p, *chart_);
    const TPixelMap xm = chart_->xMap(), ym = chart_->yMap();
    p.setPen(QPen(bgr(0x000000), 1));
    p.setBrush(bgr(0xFFFF00));
    for (int i = 0; i < kClasses; ++i) {
        const QRectF bar = barRect(i, rhythm_.Histogram[i]);
        const int x0 = xm(bar.left()), x1 = xm(bar.right());
        // bar.bottom() is the share and bar.top() is zero; min and max put the corners in order
        // whatever the direction of the pixel map.
        const int yTop = ym(bar.bottom()), yZero = ym(bar.top());
        // The pen outlines the rectangle from corner to corner, both included.
        p.drawRect(QRect(QPoint(x0, std::min(yTop, yZero)), QPoint(x1, std::max(yTop, yZero))).adjusted(0, 0, -1, -1));
    }
}

}  // namespace tessaryn::charts
