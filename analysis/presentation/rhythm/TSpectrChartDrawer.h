#pragma once
// The power spectrum of the rhythm, bins coloured by band (VLF blue, LF red, HF green).
#include <QPointer>

#include "analysis/presentation/chart/TChart.h"
#include "analysis/presentation/chart/TChartContext.h"
#include "engine/records/Records.h"

namespace tessaryn::charts {

class TSpectrChartDrawer {
public:
    explicit TSpectrChartDrawer(TChart& chart, const TChartContext& context = {});
    ~TSpectrChartDrawer();
    TSpectrChartDrawer(const TSpectrChartDrawer&) = delete;
    TSpectrChartDrawer& operator=(const TSpectrChartDrawer&) = delete;

    // Copies the record, takes the axes from its display limits and repaints.
    void SetRhythm(const strovel::TRitmStruc& rhythm);
    const strovel::TRitmStruc& rhythm() const { return rhythm_; }

private:
    void draw(QPainter& p);

    QPointer<TChart> chart_;
    TChartPanner panner_;
    strovel::TRitmStruc rhythm_;
};

}  // namespace tessaryn::charts
