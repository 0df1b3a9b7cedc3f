#pragma once
// Painting helpers shared by the shape-chart drawers.
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>

#include "analysis/presentation/chart/ChartPaint.h"

namespace tessaryn::charts {

// A 6 x 6 ellipse with a black outline centred on a point.
inline void drawMarker(QPainter& p, const QPoint& centre, const QColor& fill) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(fill);
    p.drawEllipse(QRect(centre.x() - 3, centre.y() - 3, 6, 6));
    p.setBrush(Qt::NoBrush);
}

}  // namespace tessaryn::charts
