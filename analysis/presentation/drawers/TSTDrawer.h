#pragma once
// Phase trajectories of the S-T segment ("Фазовая траектория участка S-T"): the newest
// three measured cycles fading with age, or one selected cycle.
#include <QPointer>

#include <cstdint>

#include "analysis/presentation/chart/TChart.h"
#include "analysis/presentation/chart/TChartContext.h"
#include "analysis/presentation/drawers/ShapeChartMath.h"
#include "analysis/presentation/drawers/TSTRecords.h"

namespace tessaryn::charts {

class TSTDrawer : public TSTRecords {
public:
    explicit TSTDrawer(const TChartContext& context) : ctx_(context) {}
    ~TSTDrawer();
    TSTDrawer(const TSTDrawer&) = delete;
    TSTDrawer& operator=(const TSTDrawer&) = delete;

    void Create(TChart& chart);
    void ResetRanges();
    void FitRanges();
    void ApplyRanges();
    // Shows the record of cycle number `cycleNumber` (1-based); none found: the newest three.
    void SelectCycle(int cycleNumber);
    // End of input: shows the newest measured cycle alone.
    void SelectLatest();
    void Repaint();

    int selection() const { return selected_; }
    TRange xRange() const { return x_; }
    TRange yRange() const { return y_; }

private:
    void draw(QPainter& p);

    const TChartContext& ctx_;
    QPointer<TChart> chart_;  // the chart may go first
    int selected_ = -1;
    TRange x_{-0.15, 0.15}, y_{-1.2, 1.2};
    TChartPanner panner_;
};

}  // namespace tessaryn::charts
