#pragma once
// The scatterogram: each NN interval against the next one, over the line of identity.

#include "analysis/presentation/chart/TChartContext.h"
#include "analysis/presentation/rhythm/TRhythmChart.h"

namespace tessaryn::charts {

class TScatChartDrawer : public TRhythmChart {
public:
    explicit TScatChartDrawer(TChart& chart, const TChartContext& context = {});

private:
    void draw(QPainter& p) override;
};

}  // namespace tessaryn::charts
