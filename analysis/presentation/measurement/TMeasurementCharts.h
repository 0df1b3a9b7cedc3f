#pragma once
// Every chart of a measurement, wired to the signal model: the three signal strips,
// the live phase trajectory, the S-T trajectories, the T-symmetry course, the averaged
// cycle, and the rhythm page (rhythmogram, scatterogram, histogram, spectrum, power
// bars, HRV grids). The main window creates one at start-up and lays its widgets out
// on its pages; `tessaryn-cli render` and the tests use the same object offscreen.
//
// The model and the time scroller (the main window's, shared with the sensor intake)
// must outlive this object. Widgets are children of `host` (or of a hidden host of its
// own); the drawers are destroyed before the charts they paint on.
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/core/signal/TScroller.h"
#include "analysis/core/signal/TSignal.h"
#include "analysis/presentation/chart/TChart.h"
#include "analysis/presentation/chart/TChartContext.h"
#include "analysis/presentation/chart/TScaleUndoer.h"

class QScrollBar;
class QTableWidget;
class QWidget;

namespace tessaryn::charts {

class TSignalCharts;
class TFTDrawer;
class TSTDrawer;
class TSymmChartDrawer;
class TMeanChartDrawer;
class TRitmChartDrawer;
class TScatChartDrawer;
class THistChartDrawer;
class TSpectrChartDrawer;
class TBarSeries;
class TBarsChartDrawer;
class THRVPresenter;

class TMeasurementCharts : public TSignalObserver {
public:
    TMeasurementCharts(TSignal& signal, TScroller& scroller, const TChartContext& context, QWidget* host = nullptr);
    ~TMeasurementCharts() override;
    TMeasurementCharts(const TMeasurementCharts&) = delete;
    TMeasurementCharts& operator=(const TMeasurementCharts&) = delete;

    TChart& rawChart() { return *raw_; }
    TChart& filteredChart() { return *filtered_; }
    TChart& processedChart() { return *processed_; }
    TChart& trajectoryChart() { return *ft_; }
    TChart& stChart() { return *st_; }
    TChart& symmetryChart() { return *symm_; }
    TChart& meanChart() { return *mean_; }
    TChart& rhythmChart() { return *ritm_; }
    TChart& scatterChart() { return *scat_; }
    TChart& histogramChart() { return *hist_; }
    TChart& spectrumChart() { return *spectr_; }
    TChart& barsChart() { return *bars_; }
    QTableWidget& hrvParameters() { return *hrvParams_; }
    QTableWidget& hrvConclusions() { return *hrvConclusions_; }
    QScrollBar& timeScrollBar() { return *timeBar_; }
    QScrollBar& symmetryScrollBar() { return *symmBar_; }
    QScrollBar& rhythmScrollBar() { return *ritmBar_; }

    TSignalCharts& signalCharts() { return *signalCharts_; }
    TFTDrawer& trajectory() { return *ftDrawer_; }
    TSTDrawer& stTrajectories() { return *stDrawer_; }
    TSymmChartDrawer& symmetry() { return *symmDrawer_; }
    TMeanChartDrawer& averagedCycle() { return *meanDrawer_; }
    TRitmChartDrawer& rhythmogram() { return *ritmDrawer_; }
    TScroller& scroller() { return scroller_; }
    TScaleUndoer& undoer() { return undoer_; }
    TChartContext& context() { return context_; }

    // One picture per chart, named for a file ("processed-signal", "rhythmogram", ...),
    // with the size that shows it as a physician sees it on a 1280-pixel screen.
    struct TPicture {
        std::string name;
        QString title;  // the chart's hint
        QWidget* widget;
        QSize size;
    };
    std::vector<TPicture> pictures();
    // The picture's widget at its size, drawn offscreen.
    static QImage render(const TPicture& picture);

    // TSignalObserver
    void signalBegan(const TSignal&) override;
    void sampleProcessed(const TSignal&, int index, double value) override;
    void samplesAppended(const TSignal&) override;
    void signalFinished(const TSignal&) override;
    void progress(const TSignal&, const TInfoStruc& info) override;
    void engineCycleMeasured(const TSignal&, const strovel::CycleInfo& info) override;

private:
    void refreshRecords();

    TSignal& signal_;
    TChartContext context_;
    TScroller& scroller_;
    TScaleUndoer undoer_;
    std::unique_ptr<QWidget> ownHost_;
    // Widgets (children of the host).
    TChart *raw_, *filtered_, *processed_, *ft_, *st_, *symm_, *mean_;
    TChart *ritm_, *scat_, *hist_, *spectr_, *bars_;
    QTableWidget *hrvParams_, *hrvConclusions_;
    QScrollBar *timeBar_, *symmBar_, *ritmBar_;
    // Drawers: declared after the widgets' host, destroyed before it.
    std::unique_ptr<TSignalCharts> signalCharts_;
    std::unique_ptr<TFTDrawer> ftDrawer_;
    std::unique_ptr<TSTDrawer> stDrawer_;
    std::unique_ptr<TSymmChartDrawer> symmDrawer_;
    std::unique_ptr<TMeanChartDrawer> meanDrawer_;
    std::unique_ptr<TRitmChartDrawer> ritmDrawer_;
    std::unique_ptr<TScatChartDrawer> scatDrawer_;
    std::unique_ptr<THistChartDrawer> histDrawer_;
    std::unique_ptr<TSpectrChartDrawer> spectrDrawer_;
    std::unique_ptr<TBarSeries> barSeries_;
    std::unique_ptr<TBarsChartDrawer> barsDrawer_;
    std::unique_ptr<THRVPresenter> hrvPresenter_;
    // A reference cycle found during the last append: the trajectory fits its scale to it.
    std::optional<strovel::CycleInfo> pendingReference_;
    bool newCycles_ = false;
};

}  // namespace tessaryn::charts
