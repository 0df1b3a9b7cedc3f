#pragma once
// The live phase trajectory chart ("Фазовая траектория сигнала"): the last 10 seconds
// of the processed signal as (smoothed derivative, signal), fading with age.
#include <QPointer>

#include "analysis/presentation/chart/TChart.h"
#include "analysis/presentation/chart/TChartContext.h"
#include "analysis/presentation/drawers/TPhaseTrajectory.h"

namespace tessaryn::charts {

class TFTDrawer {
public:
    explicit TFTDrawer(const TChartContext& context) : ctx_(context) {}
    ~TFTDrawer();
    TFTDrawer(const TFTDrawer&) = delete;
    TFTDrawer& operator=(const TFTDrawer&) = delete;

    void Create(TChart& chart);
    // Start of a measurement: capacity in samples, sample period in seconds.
    void Reset(int capacity, double samplePeriodSec);
    void AddSample(int sampleIndex, double valueMv) { trajectory_.AddSample(sampleIndex, valueMv); }
    // Fits the view to points [N - K - P, N - K): the newest reference cycle.
    void FitScale(int points, int skipNewest);
    void ApplyRanges();
    void Repaint();
    TFTChartSaveStruc SaveSnapshot() const { return trajectory_.snapshot(); }

    const TPhaseTrajectory& trajectory() const { return trajectory_; }
    TRange xRange() const { return x_; }
    TRange yRange() const { return y_; }

private:
    void draw(QPainter& p);

    const TChartContext& ctx_;
    QPointer<TChart> chart_;  // the chart may go first
    TPhaseTrajectory trajectory_;
    TRange x_{-0.15, 0.15}, y_{-0.8, 1.5};
    std::optional<TAxisRanges> applied_;
    TChartPanner panner_;
};

}  // namespace tessaryn::charts
