/*
 * Draws one chart in a Qt widget. Each setter stores axes, series or square markers and schedules
 * a repaint. paintEvent maps everything through toPixel inside plotRect, which leaves margins at
 * the left and bottom for tick labels.
 */
#include "engine/dialogs/DebugPlot.h"

#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>
#include <algorithm>

namespace strovel::dialogs {

namespace {
constexpr int kLeftMargin = 44;
constexpr int kBottomMargin = 18;
constexpr int kOuterMargin = 6;
}  // namespace

TDebugPlot::TDebugPlot(QWidget* parent) : QWidget(parent) {
    setMinimumSize(120, 120);
    // paintEvent fills the whole widget white, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TDebugPlot::setAxes(TAxisRange x, TAxisRange y) {
    x_ = x;
    y_ = y;
    update();
}

void TDebugPlot::setSeries(std::vector<Series> series) {
    series_ = std::move(series);
    update();
}

void TDebugPlot::setSquares(std::vector<std::pair<double, double>> points) {
    squares_ = std::move(points);
    update();
}

TPlotRect TDebugPlot::plotRect() const {
    // The area is never smaller than 2 × 2 pixels, however small the widget.
    return {kLeftMargin, kOuterMargin, std::max(2, width() - kLeftMargin - kOuterMargin),
            std::max(2, height() - kOuterMargin - kBottomMargin)};
}

void TDebugPlot::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // In square mode the width follows the height.
    if (square_ && e->size().width() != e->size().height()) setFixedWidth(e->size().height());
}

void TDebugPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const TPlotRect r = plotRect();
    const QRect area(r.left, r.top, r.width, r.height);

    painter.setPen(Qt::black);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    const QFontMetrics fm = painter.fontMetrics();
    // Label counts come from the room for "-0.000" plus a gap, but never fewer than 2.
    const int xLabels = std::max(2, r.width / (fm.horizontalAdvance(QStringLiteral("-0.000")) + 8));
    const int yLabels = std::max(2, r.height / (2 * fm.height()));
    for (double fx : axisTicks(x_, xLabels)) {
        const int px = toPixel(fx, y_.min, x_, y_, r).x;
        const QString s = QString::number(fx, 'g', 6);
        painter.drawLine(px, area.bottom(), px, area.bottom() + 3);
        const int w = fm.horizontalAdvance(s);
        // Labels are shifted to stay inside the widget.
        painter.drawText(std::clamp(px - w / 2, 0, width() - w), area.bottom() + 4 + fm.ascent(), s);
    }
    for (double fy : axisTicks(y_, yLabels)) {
        const int py = toPixel(x_.min, fy, x_, y_, r).y;
        const QString s = QString::number(fy, 'g', 6);
        painter.drawLine(area.left() - 3, py, area.left(), py);
        painter.drawText(area.left() - 5 - fm.horizontalAdvance(s), py + fm.ascent() / 2, s);
    }

    // Clipping starts after the ticks, so only the curves and markers are cut at the area.
    painter.setClipRect(area);
    for (const auto& s : series_) {
        const auto pixels = pixelPolyline(s.values, x_, y_, r);
        QPolygon line;
        line.reserve(static_cast<int>(pixels.size()));
        for (const auto& p : pixels) line << QPoint(p.x, p.y);
        painter.setPen(QPen(s.colour, 0));
        painter.drawPolyline(line);
    }
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(QColor(0xC0, 0xC0, 0xC0));
    for (const auto& [x, y] : squares_) {
        const TPixel p = toPixel(x, y, x_, y_, r);
        // A 3 × 3 rectangle plus its outline covers 4 × 4 pixels.
        painter.drawRect(p.x - 2, p.y - 2, 3, 3);  // 4 x 4 px with its outline
    }
}

}  // namespace strovel::dialogs
