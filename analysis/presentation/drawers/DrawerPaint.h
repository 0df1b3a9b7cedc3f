#pragma once
// Painting helpers shared by the shape-chart drawers.
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

#include "analysis/presentation/chart/TChart.h"

namespace tessaryn::charts {

// Clips a painter to the chart's drawing area for one drawing pass.
class TDrawingClip {
public:
    TDrawingClip(QPainter& p, const TChart& chart) : p_(p) {
        p_.save();
        p_.setClipRect(chart.drawingRect());
    }
    ~TDrawingClip() { p_.restore(); }
    TDrawingClip(const TDrawingClip&) = delete;
    TDrawingClip& operator=(const TDrawingClip&) = delete;

private:
    QPainter& p_;
};

// A polyline that moves the pen only to points on another pixel than the last one drawn.
class TPixelPolyline {
public:
    explicit TPixelPolyline(QPainter& p) : p_(p) {}
    void to(const QPoint& pt) {
        if (hasLast_ && last_ == pt) return;
        if (hasLast_) p_.drawLine(last_, pt);
        last_ = pt;
        hasLast_ = true;
    }

private:
    QPainter& p_;
    QPoint last_;
    bool hasLast_ = false;
};

// Text in the painter's font, centred in a rectangle.
inline void drawCentredText(QPainter& p, const QRect& r, const QString& text) {
    p.drawText(r, Qt::AlignCenter, text);
}

// A 6 x 6 ellipse with a black outline centred on a point.
inline void drawMarker(QPainter& p, const QPoint& centre, const QColor& fill) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(fill);
    p.drawEllipse(QRect(centre.x() - 3, centre.y() - 3, 6, 6));
    p.setBrush(Qt::NoBrush);
}

}  // namespace tessaryn::charts
