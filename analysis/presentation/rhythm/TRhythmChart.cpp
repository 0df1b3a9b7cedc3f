/*
 * Sets up the chart shared by the scatterogram, histogram and spectrum drawers: the hint, the axis
 * titles, an after-draw hook that calls the subclass's draw, and panning. The destructor clears
 * the chart's hooks if the chart still exists.
 */
#include "analysis/presentation/rhythm/TRhythmChart.h"

#include "analysis/presentation/rhythm/RhythmDrawing.h"

namespace tessaryn::charts {

TRhythmChart::TRhythmChart(TChart& chart, const QString& hint, const QString& leftTitle, const QString& bottomTitle)
    : chart_(&chart) {
    chart.setHint(hint);
    chart.leftAxis().title = leftTitle;
    chart.bottomAxis().title = bottomTitle;
    chart.onAfterDraw = [this](QPainter& p) { draw(p); };
    hookPanning(chart, panner_);
}

TRhythmChart::~TRhythmChart() {
    if (chart_) chart_->clearHooks();
}

void TRhythmChart::SetRhythm(const strovel::TRitmStruc& rhythm) {
    rhythm_ = rhythm;
    if (chart_) chart_->update();
}

}  // namespace tessaryn::charts
