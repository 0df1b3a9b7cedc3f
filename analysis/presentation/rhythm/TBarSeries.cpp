/*
 * Keeps a list of bars and refits the chart's ranges on every change. It draws the bars from the
 * chart's after-draw hook and labels the bottom axis from the same list. The destructor unhooks
 * the chart if the chart still exists.
 */
#include "analysis/presentation/rhythm/TBarSeries.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "analysis/presentation/rhythm/RhythmDrawing.h"

namespace tessaryn::charts {

using namespace rhythm;

TBarSeries::TBarSeries(TChart& chart) : chart_(&chart) {
    TChartAxis& bottom = chart.bottomAxis();
    // One label per category, under the middle of its bar.
    bottom.grid = false;
    bottom.increment = 1.0;
    bottom.labelSeparation = 1;
    // The formatter captures this, so the destructor must remove it. Only near-whole values that
    // index a bar get a label: 1.0 shows the second bar's label, while 0.5 or 3.0 with three bars
    // shows nothing.
    bottom.format = [this](double v) {
        const double k = std::round(v);
        if (std::abs(v - k) > 1e-6 || k < 0 || k >= double(bars_.size())) return QString();
        return bars_[std::size_t(k)].label;
    };
    chart.onAfterDraw = [this](QPainter& p) { draw(p); };
    hookPanning(chart, panner_);
    fitAxes();
}

TBarSeries::~TBarSeries() {
    // The QPointer is null once the chart is gone, and unhooking is then skipped.
    if (chart_) chart_->bottomAxis().format = nullptr;
    if (chart_) chart_->clearHooks();
}

void TBarSeries::Clear() {
    bars_.clear();
    fitAxes();
}

void TBarSeries::Add(double value, const QString& label, std::uint32_t colour) {
    bars_.push_back({value, label, colour});
    fitAxes();
}

// Non-finite values are ignored. Values 40 and 25 give 44, while an empty series or one with all
// values at or below zero gives 1.
double TBarSeries::axisMax(const std::vector<Bar>& bars) {
    double top = 0.0;
    for (const Bar& b : bars)
        if (std::isfinite(b.value)) top = std::max(top, b.value);
    return top > 0.0 ? top * 1.1 : 1.0;
}

QRectF TBarSeries::barRect(int i, double value) {
    return QRectF(QPointF(i - 0.3, 0.0), QPointF(i + 0.3, std::max(0.0, value)));
}

void TBarSeries::fitAxes() {
    if (!chart_) return;
    // At least one category, so an empty series still gets an x range of -0.5..0.5; three bars
    // give -0.5..2.5.
    const double n = double(std::max<std::size_t>(bars_.size(), 1));
    chart_->setRanges(-0.5, n - 0.5, 0.0, axisMax(bars_));
}

void TBarSeries::draw(QPainter& p) {
    if (bars_.empty()) return;
    const TDrawingClip clip(p, *chart_);
    const TPixelMap xm = chart_->xMap(), ym = chart_->yMap();
    p.setPen(QPen(bgr(0x000000), 1));
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        const QRectF r = barRect(int(i), bars_[i].value);
        // Zero, negative and NaN values draw nothing.
        if (!(r.height() > 0.0)) continue;
        const int x0 = xm(r.left()), x1 = xm(r.right());
        const int yTop = ym(r.bottom()), yZero = ym(r.top());
        p.setBrush(bgr(bars_[i].colour));
        // The pixel ends are ordered with min and max, and the rectangle is shrunk by a pixel so
        // its outline stays within x0..x1.
        p.drawRect(QRect(QPoint(x0, std::min(yTop, yZero)), QPoint(x1, std::max(yTop, yZero))).adjusted(0, 0, -1, -1));
    }
}

}  // namespace tessaryn::charts
