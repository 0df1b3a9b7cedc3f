#pragma once
// TSignalCharts: the raw, filtered and processed signal charts of the analysis
// application. It follows the signal model (TSignalObserver), paints each chart in
// its after-draw hook, lays out the amplitude axes from the model and the time axes
// from the scroller, and carries out the zoom, shift, undo and centring commands and
// the mouse (band selection on the clock axis, right-button panning otherwise).
//
// The model, the charts, the scroller, the scroll bar and the undo stack belong to the
// main window and must outlive this object; it takes over the charts' hooks and the
// scroller's `changed` callback.
#include <QMetaObject>

#include <optional>

#include "analysis/core/signal/TScroller.h"
#include "analysis/core/signal/TSignal.h"
#include "analysis/presentation/chart/TChart.h"
#include "analysis/presentation/chart/TChartContext.h"
#include "analysis/presentation/chart/TScaleUndoer.h"
#include "analysis/presentation/signalcharts/SignalChartMath.h"

class QMouseEvent;
class QPainter;
class QScrollBar;

namespace tessaryn::charts {

class TSignalCharts : public TSignalObserver {
public:
    inline static const char* const kRawHint = "Сырой сигнал";
    inline static const char* const kFilteredHint = "Профильтрованный сигнал";
    inline static const char* const kProcessedHint = "Обработанный сигнал";

    TSignalCharts(TSignal& signal, TChart& raw, TChart& filtered, TChart& processed, TScroller& scroller,
                  QScrollBar* scrollBar, TScaleUndoer& undoer, const TChartContext& context);
    ~TSignalCharts() override;
    TSignalCharts(const TSignalCharts&) = delete;
    TSignalCharts& operator=(const TSignalCharts&) = delete;

    TChart& chart(TSignalChartTag tag) { return *charts_[tag]; }

    // The main window's state the charts depend on.
    void setProcessingPageActive(bool on);  // the "Обработка" page shows the counts itself
    void setGainMmPerMv(double mmPerMv);    // the 1 mV mark sits lower at 40 mm/mV

    // Commands of the main window.
    void ShiftTime(int direction);   // +1 "Сдвиг сигнала влево", -1 "Сдвиг сигнала вправо"
    void ZoomTime(int direction);    // +1 in, -1 out
    void UndoScale();
    void ResetScale();
    void CenterOn(double fromSec, double toSec);
    // Selects cycle `number` (1-based) or clears it; a selected cycle out of view is centred.
    void ShowCycle(int number, bool on = true);

    // Axes from the model and the scroller, and a repaint of the three charts.
    void setAmplitudeAxes();
    void layoutTimeAxes();
    void repaint();

    // The processed chart's view when the signal was finished (ResetScale goes back to it).
    struct TView {
        double TimeMin = 0.0, TimeMax = 0.0, AmpMin = 0.0, AmpMax = 0.0;
    };
    const std::optional<TView>& initialView() const { return initialView_; }
    TTimeScale timeScale() const { return {scroller_.ClockMode(), scroller_.ClockStart()}; }

    // TSignalObserver
    void signalBegan(const TSignal&) override;
    void sampleProcessed(const TSignal&, int index, double value) override;
    void samplesAppended(const TSignal&) override;
    void signalFinished(const TSignal&) override;
    void progress(const TSignal&, const TInfoStruc& info) override;
    void amplitudeChanged(const TSignal&) override;

private:
    void paint(TSignalChartTag tag, QPainter& p);
    void paintBand(TSignalChartTag tag, QPainter& p);
    void mousePress(TSignalChartTag tag, QMouseEvent* e);
    void mouseMove(TSignalChartTag tag, QMouseEvent* e);
    void mouseRelease(TSignalChartTag tag, QMouseEvent* e);
    void setTimeRange(double lo, double hi);  // axis values, all three charts
    void pushView();

    TSignal& signal_;
    TChart* charts_[3];
    TScroller& scroller_;
    QScrollBar* scrollBar_;
    TScaleUndoer& undoer_;
    TChartContext context_;
    TMarksSeparator marks_;
    TChartPanner panner_;
    QMetaObject::Connection scrollConnection_;

    bool processingPageActive_ = false;
    bool gain40_ = false;
    std::optional<TInfoStruc> progress_;
    std::optional<TView> initialView_;

    // Band selection on the clock axis, in axis values.
    struct TBand {
        TSignalChartTag chart;
        double from, to;
        int pressX;
    };
    std::optional<TBand> band_;
};

}  // namespace tessaryn::charts
