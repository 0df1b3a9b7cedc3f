#pragma once
// Dynamics of T-wave symmetry over the cycles ("Динамика симметрии T"): one bar per
// measured cycle, the sliding average and the running mean, bands of the norm, a
// scrolled window of cycles, and a double click that shows the cycle on the signal.
#include <QMetaObject>
#include <QPointer>

#include <cstdint>
#include <functional>

#include "analysis/presentation/chart/TChart.h"
#include "analysis/presentation/chart/TChartContext.h"
#include "analysis/presentation/drawers/ShapeChartMath.h"
#include "analysis/presentation/drawers/TSTRecords.h"

class QScrollBar;

namespace tessaryn::charts {

class TSymmChartDrawer : public TSTRecords {
public:
    explicit TSymmChartDrawer(const TChartContext& context);
    ~TSymmChartDrawer();
    TSymmChartDrawer(const TSymmChartDrawer&) = delete;
    TSymmChartDrawer& operator=(const TSymmChartDrawer&) = delete;

    void Create(TChart& chart, bool showMean, bool showSlidingAverage, bool showBars, int windowWidth,
                QScrollBar* scrollBar);
    void ResetView();
    // From the T-wave mode given with the records.
    void SetVerticalRange();
    void FollowLatest();
    void FitWindow();
    void EnableScrolling();
    void SetShowBars(bool on);
    void SetShowSlidingAverage(bool on);
    void SetShowMean(bool on);
    void Repaint();

    // While a double-clicked cycle is shown on the signal: by default the main window is
    // disabled for 750 ms with events processed. Replaceable so that tests do not wait.
    std::function<void()> pause;

    int hovered() const { return hovered_; }
    bool highlighted() const { return highlight_; }

private:
    void drawBackground(QPainter& p);
    void draw(QPainter& p);
    void mouseMove(QMouseEvent* e);
    void doubleClick();
    void scrolled(int position);
    void setWindowStart(double start);

    const TChartContext& ctx_;
    QPointer<TChart> chart_;  // the chart may go first
    QScrollBar* scroll_ = nullptr;
    QMetaObject::Connection scrollConnection_;
    bool showBars_ = true, showSliding_ = true, showMean_ = true;
    int window_ = 60;  // cycles visible
    int hovered_ = 0;  // 1-based record position, 0 none
    bool highlight_ = false;
    TChartPanner panner_;
};

}  // namespace tessaryn::charts
