#pragma once
// What every drawer needs around its own painting: the clip to the chart's drawing
// area, a polyline that never draws a segment of zero length, the bold notice shown
// instead of a chart that has nothing to show, and right-button panning.
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>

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

// A short notice in bold black 8-point type, centred in a rectangle.
inline void drawNotice(QPainter& p, const QRect& r, const QString& text) {
    QFont f = p.font();
    f.setPointSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(r, Qt::AlignCenter, text);
}

// Right-button panning of one chart through its mouse hooks; the panner must outlive
// the hooks (the drawer that owns it clears them when it goes).
inline void hookPanning(TChart& chart, TChartPanner& panner) {
    TChart* c = &chart;
    chart.onMousePress = [c, &panner](QMouseEvent* e) { panner.press(*c, e); };
    chart.onMouseMove = [c, &panner](QMouseEvent* e) { panner.move(*c, e); };
    chart.onMouseRelease = [&panner](QMouseEvent* e) { panner.release(e); };
}

}  // namespace tessaryn::charts
