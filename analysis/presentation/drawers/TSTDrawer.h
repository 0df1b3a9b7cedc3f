#pragma once
// Phase trajectories of the S-T segment ("Фазовая траектория участка S-T"): the newest
// three measured cycles fading with age, or one selected cycle.
#include <cstdint>

#include "analysis/presentation/chart/TChart.h"
#include "analysis/presentation/chart/TChartContext.h"
#include "analysis/presentation/drawers/ShapeChartMath.h"

namespace tessaryn::charts {

class TSTDrawer {
public:
    explicit TSTDrawer(const TChartContext& context) : ctx_(context) {}
    TSTDrawer(const TSTDrawer&) = delete;
    TSTDrawer& operator=(const TSTDrawer&) = delete;

    void Create(TChart& chart);
    // The engine's S-T records (shared arrays), how many are in use, and the T-wave mode.
    void setRecords(const strovel::TDynTST& list, int count, std::uint8_t tWaveMode);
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
    int count() const;

    const TChartContext& ctx_;
    TChart* chart_ = nullptr;
    strovel::TDynTST list_;
    int count_ = 0;
    std::uint8_t mode_ = 0;
    int selected_ = -1;
    TRange x_{-0.15, 0.15}, y_{-1.2, 1.2};
    TChartPanner panner_;
};

}  // namespace tessaryn::charts
