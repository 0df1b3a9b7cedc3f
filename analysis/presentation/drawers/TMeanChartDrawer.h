#pragma once
// The averaged cardiocycle ("Усреднённый кардиоцикл"): the cycle with its isoline,
// wave boundaries and labelled wave points; during input, a panel with the progress.
#include <QPointer>
#include <QString>

#include <cstdint>

#include "analysis/presentation/chart/TChart.h"
#include "analysis/presentation/chart/TChartContext.h"
#include "analysis/presentation/drawers/ShapeChartMath.h"

namespace tessaryn::charts {

class TMeanChartDrawer {
public:
    explicit TMeanChartDrawer(const TChartContext& context) : ctx_(context) {}
    ~TMeanChartDrawer();
    TMeanChartDrawer(const TMeanChartDrawer&) = delete;
    TMeanChartDrawer& operator=(const TMeanChartDrawer&) = delete;

    void Create(TChart& chart);
    // End of input: the averaged cycle, the T-wave mode and the sample period in seconds.
    void SetCycle(const strovel::TCycle& cycle, std::uint8_t tWaveMode, double samplePeriodSec);
    // Start of a measurement.
    void Clear();
    // During input: the texts of the progress panel.
    void SetInputInfo(const QString& cycles, const QString& heartRate, const QString& symmetry);

    static constexpr int kPanelWidth = 127, kPanelHeight = 86;
    // The plot size from which the progress panel is drawn (it may stick out by 2 pixels).
    static constexpr int kPanelMinPlotWidth = 122, kPanelMinPlotHeight = 81;
    static QRect panelRect(const QRect& plot);

private:
    void draw(QPainter& p);
    void drawCycle(QPainter& p);
    void drawInput(QPainter& p);

    const TChartContext& ctx_;
    QPointer<TChart> chart_;  // the chart may go first
    strovel::TCycle cycle_;
    std::uint8_t mode_ = 0;
    double period_ = 0.0;
    QString cycles_, heartRate_, symmetry_;
    TChartPanner panner_;
};

}  // namespace tessaryn::charts
