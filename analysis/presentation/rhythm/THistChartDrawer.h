#pragma once
// The histogram of NN intervals: 28 classes of 50 ms from 300 to 1700 ms, in percent.
#include <QRectF>

#include "analysis/presentation/chart/TChartContext.h"
#include "analysis/presentation/rhythm/TRhythmChart.h"

namespace tessaryn::charts {

class THistChartDrawer : public TRhythmChart {
public:
    static constexpr int kClasses = 28;

    explicit THistChartDrawer(TChart& chart, const TChartContext& context = {});

    // Bar i in data units: x from (300 + 50 i) ms to (350 + 50 i) ms as seconds,
    // y from 0 to the class share in percent.
    static QRectF barRect(int i, double percent);

private:
    void draw(QPainter& p) override;
};

}  // namespace tessaryn::charts
