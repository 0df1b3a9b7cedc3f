#pragma once
// Paints the signal of one of the three signal charts over the chart's frame: the
// 1 mV mark, the trace in its colours, the overlays the switches ask for and, on the
// processed chart, the cycle counts and the heart rate.
#include <optional>

#include "analysis/core/signal/TSignal.h"
#include "analysis/presentation/chart/TChart.h"
#include "analysis/presentation/chart/TScaleUndoer.h"
#include "analysis/presentation/signalcharts/SignalChartMath.h"

class QPainter;

namespace tessaryn::charts {

struct TSignalPaintInput {
    const TSignal& signal;
    TSignalChartTag tag;
    TTimeScale time;
    bool english = false;
    bool gain40 = false;                 // the gain selector stands at 40 mm/mV
    bool processingPageActive = false;   // the counts and the heart rate are on that page already
    const TInfoStruc* progress = nullptr;  // the newest progress record, if any
    TMarksSeparator* marks = nullptr;    // wave labels of the processed chart
};

// Wave letters and where their labels go (TMarksSeparator kinds): P and T above the
// wave, R above-right of the apex so the upstroke stays visible, Q below-left (the dip
// before R), S below, j above-right (after S).
struct TWaveLabel {
    const char* letter;
    int kind;
};
inline constexpr TWaveLabel kWaveLabels[6] = {{"P", 0}, {"Q", 3}, {"R", 1}, {"S", 2}, {"j", 1}, {"T", 0}};
// Top-left of a label of `kind` for a wave point at (x, y).
QPoint waveLabelPos(int x, int y, int kind);

// Paints everything after the chart has drawn its frame.
void paintSignalChart(QPainter& p, const TChart& chart, const TSignalPaintInput& in);

// The texts of the processed chart, exactly as shown.
QString discardedText(int discarded, int total, bool english);
QString heartRateText(double heartRate, std::optional<double> current, bool english);

}  // namespace tessaryn::charts
