#pragma once
// The scatterogram: each NN interval against the next one, over the line of identity.
#include <QPointer>

#include "analysis/presentation/chart/TChart.h"
#include "analysis/presentation/chart/TChartContext.h"
#include "engine/records/Records.h"

namespace tessaryn::charts {

class TScatChartDrawer {
public:
    explicit TScatChartDrawer(TChart& chart, const TChartContext& context = {});
    ~TScatChartDrawer();
    TScatChartDrawer(const TScatChartDrawer&) = delete;
    TScatChartDrawer& operator=(const TScatChartDrawer&) = delete;

    void SetRhythm(const strovel::TRitmStruc& rhythm);
    const strovel::TRitmStruc& rhythm() const { return rhythm_; }

private:
    void draw(QPainter& p);

    QPointer<TChart> chart_;
    TChartPanner panner_;
    strovel::TRitmStruc rhythm_;
};

}  // namespace tessaryn::charts
