#include "analysis/presentation/rhythm/PowerDensityChart.h"

#include <QPainter>

#include "analysis/presentation/rhythm/RhythmDrawing.h"

namespace tessaryn::charts {

using namespace rhythm;

TSpectrChartDrawer::TSpectrChartDrawer(TChart& chart, const TChartContext& context)
    : TRhythmChart(chart, tr2(context.english, "Спектр мощности", "Power spectrum"),
                   tr2(context.english, "Мощность, мс²", "Power, ms²"),
                   tr2(context.english, "Частота, Гц", "Frequency, Hz")) {}

void TSpectrChartDrawer::SetRhythm(const strovel::TRitmStruc& rhythm) {
    TRhythmChart::SetRhythm(rhythm);
    if (!chart_) return;
    double yMin = rhythm.PowerAxis[0], yMax = rhythm.PowerAxis[1];
    double xMin = rhythm.FreqAxis[0], xMax = rhythm.FreqAxis[1];
    // A flat spectrum (no variability) gives an empty power range; an axis of zero
    // span would stack every bin on one pixel, so it is opened upwards.
    if (!(yMax > yMin)) yMax = yMin + 1.0;
    if (!(xMax > xMin)) xMax = xMin + 0.4;
    chart_->setRanges(xMin, xMax, yMin, yMax);
}

void TSpectrChartDrawer::draw(QPainter& p) {
    if (rhythm_.Spectrum.empty()) return;
    const TDrawingClip clip(p, *chart_);
    const TPixelMap xm = chart_->xMap(), ym = chart_->yMap();
    const int yZero = ym(0.0);
    for (std::size_t i = 0; i < rhythm_.Spectrum.size(); ++i) {
        const int x = xm(double(i) * rhythm_.BinWidth);
        p.setPen(QPen(bgr(spectrumLineColour((long long)i, rhythm_.BandIndex)), 1));
        p.drawLine(x, ym(rhythm_.Spectrum[i]), x, yZero);
    }
}

}  // namespace tessaryn::charts
