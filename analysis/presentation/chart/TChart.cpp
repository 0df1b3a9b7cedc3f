/*
 * Draws a chart widget: a panel, a plot area, a bottom and a left axis with dotted grid lines,
 * labels and titles, and a grey frame. TPixelMap converts axis values to pixels linearly, and its
 * value() inverse turns pixel rectangles back into ranges for zooming and panning. Painting fills
 * the panel and plot, runs onBeforeDrawAxes, draws the axes, then runs onAfterDraw. Mouse events
 * go only to the hook functions. TChartPanner keeps the chart and last point of a right-button
 * drag and pans that chart by each mouse move.
 */
#include "analysis/presentation/chart/TChart.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace tessaryn::charts {

// Linear map from value to pixel. Example: pixels 10 to 110 over values 0 to 50 give scale 2 and
// offset 10, so 25 maps to 60. An empty pixel or value span skips the division and uses scale 1
// and offset min.
TPixelMap TPixelMap::of(int pixelAtMin, int pixelAtMax, double min, double max) {
    TPixelMap m;
    if (pixelAtMin == pixelAtMax || max == min) {
        m.scale = 1.0;
        m.offset = min;
        return m;
    }
    m.scale = double(pixelAtMax - pixelAtMin) / (max - min);
    m.offset = pixelAtMin - min * m.scale;
    return m;
}

int TPixelMap::operator()(double value) const {
    // A NaN fails p > -1e8 and maps to the low bound.
    const double p = value * scale + offset;
    // Far outside the widget a pixel only needs to stay far outside; keep it in int range.
    if (!(p > -1e8)) return -100000000;
    if (p > 1e8) return 100000000;
    return int(std::lround(p));
}

TChart::TChart(QWidget* parent) : QWidget(parent) {
    bottom_.labelsSize = 16;
    setMouseTracking(true);
    setMinimumSize(60, 40);
}

// Fixed margins are 8 above and 10 on the right. Example: left labels 30 wide with a 12-pixel
// title give a left margin of 46. Width and height are kept at least 1 on a tiny widget.
QRect TChart::plotRect() const {
    const int leftMargin = (left_.labels ? left_.labelsSize : 0) + left_.titleSize + 4;
    const int bottomMargin = (bottom_.labels ? bottom_.labelsSize : 0) + bottom_.titleSize + 2;
    const int top = 8, right = 10;
    QRect r(leftMargin, top, width() - leftMargin - right, height() - top - bottomMargin);
    if (r.width() < 1) r.setWidth(1);
    if (r.height() < 1) r.setHeight(1);
    return r;
}

TPixelMap TChart::xMap() const {
    const QRect r = plotRect();
    return TPixelMap::of(r.left(), r.right(), bottom_.min, bottom_.max);
}

TPixelMap TChart::yMap() const {
    const QRect r = plotRect();
    // Bottom pixel maps to min, so values grow upward.
    return TPixelMap::of(r.bottom(), r.top(), left_.min, left_.max);
}

void TChart::setRanges(double xMin, double xMax, double yMin, double yMax) {
    bottom_.setRange(xMin, xMax);
    left_.setRange(yMin, yMax);
    update();
}

// Converts the pixel rectangle to values through the inverse maps. An axis whose rectangle has no
// value span keeps its range.
void TChart::zoomToRect(const QRect& rect) {
    const TPixelMap xm = xMap(), ym = yMap();
    double x0 = xm.value(rect.left()), x1 = xm.value(rect.right());
    double y0 = ym.value(rect.bottom()), y1 = ym.value(rect.top());
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (x1 > x0) bottom_.setRange(x0, x1);
    if (y1 > y0) left_.setRange(y0, y1);
    update();
}

void TChart::panBy(int dx, int dy) {
    // Shifting the rectangle against the drag makes the content follow the mouse: dragging 10
    // pixels right shows values 10 pixels further left.
    zoomToRect(plotRect().translated(-dx, -dy));
}

// Smallest of 1, 2, 5 or 10 times a power of ten that reaches rough. Example: 0.37 gives e = 0.1,
// and 0.5 is returned. Zero, negative or non-finite input gives 1.
static double niceStep(double rough) {
    if (!(rough > 0.0) || !std::isfinite(rough)) return 1.0;
    const double e = std::pow(10.0, std::floor(std::log10(rough)));
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (f * e >= rough) return f * e;
    return 10.0 * e;
}

// First table step that reaches roughSec, else whole days. Example: 700 seconds gives 900.
static double niceSecondsStep(double roughSec) {
    static constexpr std::array<double, 16> steps = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600,
                                                     900, 1800, 3600, 7200, 21600, 43200};
    for (double s : steps)
        if (s >= roughSec) return s;
    return 86400.0 * std::ceil(roughSec / 86400.0);
}

std::vector<double> TChart::ticks(const TChartAxis& axis, int pixels) {
    std::vector<double> out;
    const double span = axis.span();
    if (!(span > 0.0) || pixels < 2 || !std::isfinite(span)) return out;
    // minStep is the label separation in pixels expressed in axis units.
    const double perUnit = pixels / span;
    const double minStep = axis.labelSeparation > 0 ? axis.labelSeparation / perUnit : 0.0;
    double step;
    if (axis.dateTime) {
        // Date-time axes count in days: the step is chosen in seconds, at least one second, then
        // converted back.
        const double minSec = std::max(minStep * 86400.0, axis.increment * 86400.0);
        step = niceSecondsStep(std::max(1.0, minSec)) / 86400.0;
    } else {
        step = axis.increment > 0.0 ? axis.increment : niceStep(minStep);
        // A fixed increment grows through 2, 5 and 10 times itself (then 20, 50, ...)
        // until its labels stop overlapping, so the labels stay round numbers.
        const double base = step;
        // k / 3 is integer division. Example: base 1 with minStep 7 tries 2, 5, then 10 and stops.
        for (int k = 0; step < minStep && k < 60; ++k) step = base * std::pow(10.0, k / 3) * (k % 3 == 0 ? 2.0 : k % 3 == 1 ? 5.0 : 10.0);
    }
    // No ticks at all when they would exceed 2000.
    if (span / step > 2000.0) return out;
    // The 1e-9 tolerances keep a min or max that is a step multiple despite rounding. Near-zero
    // values become exactly 0 so labels do not show tiny residues.
    const double first = std::ceil(axis.min / step - 1e-9) * step;
    for (double v = first; v <= axis.max + step * 1e-9; v += step) out.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return out;
}

// Decimals are the number of tenfold multiplications until the step is whole, at most 6. Example:
// step 0.25 becomes 2.5 and then 25, so 2 decimals.
QString TChart::defaultLabel(double v, double step) {
    int decimals = 0;
    for (double s = step; decimals < 6 && std::abs(s - std::round(s)) > 1e-9 * std::max(1.0, std::abs(s)); s *= 10.0)
        ++decimals;
    return QString::number(v, 'f', decimals);
}

void TChart::drawAxes(QPainter& p, const QRect& plot) {
    p.save();
    const QFont base = font();
    QFont small = base;
    small.setPointSize(8);
    p.setFont(small);
    const QFontMetrics fm(small);

    // Bottom axis: grid and labels.
    const std::vector<double> xt = ticks(bottom_, plot.width());
    const TPixelMap xm = xMap();
    for (std::size_t i = 0; i < xt.size(); ++i) {
        const int x = xm(xt[i]);
        if (bottom_.grid) {
            p.setPen(QPen(gridColour, 1, Qt::DotLine));
            p.drawLine(x, plot.top(), x, plot.bottom());
        }
        if (!bottom_.labels) continue;
        // With a single tick the span stands in for the step.
        const double step = xt.size() > 1 ? xt[1] - xt[0] : bottom_.span();
        const QString text = bottom_.format ? bottom_.format(xt[i]) : defaultLabel(xt[i], step);
        // A format hook returning an empty string suppresses that label.
        if (text.isEmpty()) continue;
        p.setPen(bottom_.labelColour);
        const QRect box(x - 60, plot.bottom() + 3, 120, bottom_.labelsSize);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text);
    }
    // Left axis.
    const std::vector<double> yt = ticks(left_, plot.height());
    const TPixelMap ym = yMap();
    for (std::size_t i = 0; i < yt.size(); ++i) {
        const int y = ym(yt[i]);
        if (left_.grid) {
            p.setPen(QPen(gridColour, 1, Qt::DotLine));
            p.drawLine(plot.left(), y, plot.right(), y);
        }
        if (!left_.labels) continue;
        const double step = yt.size() > 1 ? yt[1] - yt[0] : left_.span();
        const QString text = left_.format ? left_.format(yt[i]) : defaultLabel(yt[i], step);
        if (text.isEmpty()) continue;
        p.setPen(left_.labelColour);
        const QRect box(plot.left() - left_.labelsSize - 3, y - fm.height() / 2, left_.labelsSize, fm.height());
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
    }
    // Titles.
    p.setPen(Qt::black);
    if (!bottom_.title.isEmpty() && bottom_.titleSize > 1) {
        const int top = plot.bottom() + 2 + (bottom_.labels ? bottom_.labelsSize : 0);
        p.drawText(QRect(plot.left(), top, plot.width(), bottom_.titleSize), Qt::AlignCenter, bottom_.title);
    }
    if (!left_.title.isEmpty() && left_.titleSize > 1) {
        // Rotates about a point at x = 2 and the plot's vertical centre so the left title reads
        // bottom to top.
        p.translate(2, plot.center().y());
        p.rotate(-90);
        p.drawText(QRect(-plot.height() / 2, 0, plot.height(), left_.titleSize), Qt::AlignCenter, left_.title);
    }
    p.restore();
    // The frame is drawn after restore, so it keeps none of the axis font or pen.
    p.setPen(QPen(Qt::gray, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot.adjusted(0, 0, -1, -1));
}

void TChart::paintChart(QPainter& p) {
    const QRect plot = plotRect();
    p.fillRect(rect(), panelColour);
    p.fillRect(plot, plotColour);
    if (onBeforeDrawAxes) {
        // Each hook gets its own save and restore, so its pen, clip or transform cannot leak into
        // the axes.
        p.save();
        onBeforeDrawAxes(p);
        p.restore();
    }
    drawAxes(p, plot);
    if (onAfterDraw) {
        p.save();
        onAfterDraw(p);
        p.restore();
    }
}

// Paints the same content off-screen at the widget's size.
QImage TChart::renderImage() {
    QImage image(size(), QImage::Format_RGB32);
    image.fill(panelColour);
    QPainter p(&image);
    p.setFont(font());
    paintChart(p);
    return image;
}

// Hooks capturing drawers or panners must be cleared before those objects go away.
void TChart::clearHooks() {
    onBeforeDrawAxes = nullptr;
    onAfterDraw = nullptr;
    onMousePress = onMouseMove = onMouseRelease = onDoubleClick = nullptr;
}

void TChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintChart(p);
}

void TChart::mousePressEvent(QMouseEvent* e) {
    if (onMousePress) onMousePress(e);
}
void TChart::mouseMoveEvent(QMouseEvent* e) {
    if (onMouseMove) onMouseMove(e);
}
void TChart::mouseReleaseEvent(QMouseEvent* e) {
    if (onMouseRelease) onMouseRelease(e);
}
void TChart::mouseDoubleClickEvent(QMouseEvent* e) {
    if (onDoubleClick) onDoubleClick(e);
}

bool TChartPanner::press(TChart& chart, QMouseEvent* e) {
    // Only a right press starts a drag; it records the chart and start point.
    if (e->button() != Qt::RightButton) return false;
    chart_ = &chart;
    last_ = e->position().toPoint();
    return true;
}

bool TChartPanner::move(TChart& chart, QMouseEvent* e) {
    // Releasing the right button outside a release event still ends the drag here.
    if (!(e->buttons() & Qt::RightButton)) {
        chart_ = nullptr;
        return false;
    }
    // Moves over a chart other than the pressed one are ignored.
    if (chart_ != &chart) return false;
    const QPoint now = e->position().toPoint();
    chart.panBy(now.x() - last_.x(), now.y() - last_.y());
    last_ = now;
    if (panned) panned();
    return true;
}

bool TChartPanner::release(QMouseEvent* e) {
    // Ends the drag only for a right release while a drag is active.
    if (e->button() != Qt::RightButton || chart_ == nullptr) return false;
    chart_ = nullptr;
    return true;
}

}  // namespace tessaryn::charts
