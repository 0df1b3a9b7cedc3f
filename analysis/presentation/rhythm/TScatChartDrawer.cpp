#include "analysis/presentation/rhythm/TScatChartDrawer.h"

#include <QPainter>

#include <algorithm>

#include "analysis/presentation/rhythm/RhythmDrawing.h"

namespace tessaryn::charts {

using namespace rhythm;

TScatChartDrawer::TScatChartDrawer(TChart& chart, const TChartContext& context)
    : TRhythmChart(chart, tr2(context.english, "Скаттерограмма", "Scatterogram"), tr2(context.english, "RR(n+1), с", "RR(n+1), s"),
                   tr2(context.english, "RR(n), с", "RR(n), s")) {
    chart.setRanges(kIntervalAxisMin, kIntervalAxisMax, kIntervalAxisMin, kIntervalAxisMax);
}

void TScatChartDrawer::draw(QPainter& p) {
    const strovel::TDynArrDbl& nn = rhythm_.NN;
    if (nn.size() < 2) return;
    const TDrawingClip clip(p, *chart_);
    const TPixelMap xm = chart_->xMap(), ym = chart_->yMap();
    // The identity line runs from -100 s to 100 s; only the part inside the view is
    // handed to the painter, so a deep zoom cannot push its ends out of pixel range.
    const TChartAxis& bx = chart_->bottomAxis();
    const TChartAxis& ly = chart_->leftAxis();
    const double lo = std::max(-100.0, std::min(bx.min, ly.min));
    const double hi = std::min(100.0, std::max(bx.max, ly.max));
    p.setPen(QPen(bgr(0xC0C0C0), 1));
    p.drawLine(xm(lo), ym(lo), xm(hi), ym(hi));
    p.setPen(QPen(bgr(0xFF0000), 1));
    p.setBrush(bgr(0xFF0000));
    for (std::size_t i = 0; i + 1 < nn.size(); ++i) {
        const int x = xm(nn[i] / 1000.0), y = ym(nn[i + 1] / 1000.0);
        // 3 x 3 pixels centred on the point: a 2 x 2 outline plus its pen.
        p.drawEllipse(QRect(x - 1, y - 1, 2, 2));
    }
}

}  // namespace tessaryn::charts
