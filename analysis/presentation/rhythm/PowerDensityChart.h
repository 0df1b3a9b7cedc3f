#pragma once
// TSpectrChartDrawer: the power density of the rhythm over frequency, each bin coloured
// by its band (VLF blue, LF red, HF green), so the bands read at a glance.

#include "analysis/presentation/chart/TChartContext.h"
#include "analysis/presentation/rhythm/TRhythmChart.h"

namespace tessaryn::charts {

class TSpectrChartDrawer : public TRhythmChart {
public:
    explicit TSpectrChartDrawer(TChart& chart, const TChartContext& context = {});
    // Copies the record, takes the axes from its display limits and repaints.
    void SetRhythm(const strovel::TRitmStruc& rhythm) override;

private:
    void draw(QPainter& p) override;
};

}  // namespace tessaryn::charts
