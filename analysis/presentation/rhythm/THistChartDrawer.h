#pragma once
// The histogram of NN intervals: 28 classes of 50 ms from 300 to 1700 ms, in percent.
#include <QPointer>
#include <QRectF>

#include "analysis/presentation/chart/TChart.h"
#include "analysis/presentation/chart/TChartContext.h"
#include "engine/records/Records.h"

namespace tessaryn::charts {

class THistChartDrawer {
public:
    static constexpr int kClasses = 28;

    explicit THistChartDrawer(TChart& chart, const TChartContext& context = {});
    ~THistChartDrawer();
    THistChartDrawer(const THistChartDrawer&) = delete;
    THistChartDrawer& operator=(const THistChartDrawer&) = delete;

    void SetRhythm(const strovel::TRitmStruc& rhythm);
    const strovel::TRitmStruc& rhythm() const { return rhythm_; }

    // Bar i in data units: x from (300 + 50 i) ms to (350 + 50 i) ms as seconds,
    // y from 0 to the class share in percent.
    static QRectF barRect(int i, double percent);

private:
    void draw(QPainter& p);

    QPointer<TChart> chart_;
    TChartPanner panner_;
    strovel::TRitmStruc rhythm_;
};

}  // namespace tessaryn::charts
