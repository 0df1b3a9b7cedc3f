/*
 * Builds every chart widget of a measurement under one host, pairs each with its drawer, and feeds
 * the drawers from the signal's observer callbacks. signalBegan empties every chart, and
 * sampleProcessed feeds the live trajectory one sample at a time. engineCycleMeasured only sets
 * flags, and samplesAppended acts on them later by reading the S-T list once and repainting.
 * signalFinished loads the final records, the averaged cycle and the rhythm into every chart, and
 * pictures with render draw the same widgets offscreen under file names.
 */
#include "analysis/presentation/measurement/TMeasurementCharts.h"

#include <QScrollBar>
#include <QTableWidget>
#include <QWidget>

#include <cmath>

#include "analysis/presentation/drawers/TFTDrawer.h"
#include "analysis/presentation/drawers/TMeanChartDrawer.h"
#include "analysis/presentation/drawers/TSTDrawer.h"
#include "analysis/presentation/drawers/TSymmChartDrawer.h"
#include "analysis/presentation/rhythm/TBarSeries.h"
#include "analysis/presentation/rhythm/TBarsChartDrawer.h"
#include "analysis/presentation/rhythm/THRVPresenter.h"
#include "analysis/presentation/rhythm/THistChartDrawer.h"
#include "analysis/presentation/rhythm/TRitmChartDrawer.h"
#include "analysis/presentation/rhythm/TScatChartDrawer.h"
#include "analysis/presentation/rhythm/PowerDensityChart.h"
#include "analysis/presentation/signalcharts/TSignalCharts.h"

namespace tessaryn::charts {

namespace {

// Given to the symmetry drawer as its window width in cycles.
constexpr int kSymmetryWindowCycles = 60;

// Three significant digits in 'g' form: 72.456 gives "72.5", 0.012345 gives "0.0123", and 1234
// switches to exponent form, "1.23e+03".
QString threeDigits(double v) { return QString::number(v, 'g', 3); }

}  // namespace

TMeasurementCharts::TMeasurementCharts(TSignal& signal, TScroller& scroller, const TChartContext& context,
                                       QWidget* host)
    : signal_(signal), context_(context), scroller_(scroller) {
    // Without a host, the widgets get a hidden parent owned by ownHost_, so they are deleted with
    // this object.
    if (host == nullptr) {
        ownHost_ = std::make_unique<QWidget>();
        host = ownHost_.get();
    }
    // Each chart is a child of the host, which deletes it; the raw pointers below own nothing.
    auto chart = [host] { return new TChart(host); };
    raw_ = chart();
    filtered_ = chart();
    processed_ = chart();
    ft_ = chart();
    st_ = chart();
    symm_ = chart();
    mean_ = chart();
    ritm_ = chart();
    scat_ = chart();
    hist_ = chart();
    spectr_ = chart();
    bars_ = chart();
    hrvParams_ = new QTableWidget(host);
    hrvConclusions_ = new QTableWidget(host);
    timeBar_ = new QScrollBar(Qt::Horizontal, host);
    symmBar_ = new QScrollBar(Qt::Horizontal, host);
    ritmBar_ = new QScrollBar(Qt::Horizontal, host);

    // pictures() uses each chart's hint as its title. Only these four are set here; the bars chart
    // gets its hint from TBarsChartDrawer.
    const bool en = context_.english;
    ft_->setHint(tr2(en, "Фазовая траектория сигнала", "Phase trajectory of the signal"));
    st_->setHint(tr2(en, "Фазовая траектория участка S-T", "Phase trajectory of the S-T segment"));
    symm_->setHint(tr2(en, "Динамика симметрии T", "Course of T-wave symmetry"));
    mean_->setHint(tr2(en, "Усреднённый кардиоцикл", "Averaged cardiocycle"));

    // The three signal strips share the time scroll bar, the scroller and this object's scale
    // undoer.
    signalCharts_ = std::make_unique<TSignalCharts>(signal_, *raw_, *filtered_, *processed_, scroller_, timeBar_,
                                                    undoer_, context_);
    ftDrawer_ = std::make_unique<TFTDrawer>(context_);
    ftDrawer_->Create(*ft_);
    stDrawer_ = std::make_unique<TSTDrawer>(context_);
    stDrawer_->Create(*st_);
    symmDrawer_ = std::make_unique<TSymmChartDrawer>(context_);
    // Mean, sliding average and bars all shown, with a 60-cycle window scrolled by symmBar_.
    symmDrawer_->Create(*symm_, true, true, true, kSymmetryWindowCycles, symmBar_);
    meanDrawer_ = std::make_unique<TMeanChartDrawer>(context_);
    meanDrawer_->Create(*mean_);
    ritmDrawer_ = std::make_unique<TRitmChartDrawer>(*ritm_, false, TRitmChartDrawer::kDefaultWindow, ritmBar_,
                                                     context_);
    scatDrawer_ = std::make_unique<TScatChartDrawer>(*scat_, context_);
    histDrawer_ = std::make_unique<THistChartDrawer>(*hist_, context_);
    spectrDrawer_ = std::make_unique<TSpectrChartDrawer>(*spectr_, context_);
    // barSeries_ must be built before barsDrawer_, which keeps a reference to it; the destructor
    // releases barsDrawer_ first for the same reason.
    barSeries_ = std::make_unique<TBarSeries>(*bars_);
    barsDrawer_ = std::make_unique<TBarsChartDrawer>(*barSeries_, context_);
    hrvPresenter_ = std::make_unique<THRVPresenter>(hrvParams_, hrvConclusions_);

    // Observers are registered only after every drawer exists, because the callbacks call into
    // them.
    signal_.addObserver(signalCharts_.get());
    signal_.addObserver(this);
}

TMeasurementCharts::~TMeasurementCharts() {
    // Observers are removed before any drawer is released, so no callback can reach a reset
    // pointer.
    signal_.removeObserver(this);
    signal_.removeObserver(signalCharts_.get());
    // Drawers go before the widgets they hook (members are destroyed in reverse order,
    // but the presenters and drawers are released explicitly to make the order plain).
    hrvPresenter_.reset();
    barsDrawer_.reset();
    barSeries_.reset();
    spectrDrawer_.reset();
    histDrawer_.reset();
    scatDrawer_.reset();
    ritmDrawer_.reset();
    meanDrawer_.reset();
    symmDrawer_.reset();
    stDrawer_.reset();
    ftDrawer_.reset();
    signalCharts_.reset();
}

// The two tables have no chart hint, so their titles are given here in the context's language.
std::vector<TMeasurementCharts::TPicture> TMeasurementCharts::pictures() {
    return {
        {"raw-signal", raw_->hint(), raw_, {1200, 240}},
        {"filtered-signal", filtered_->hint(), filtered_, {1200, 240}},
        {"processed-signal", processed_->hint(), processed_, {1200, 300}},
        {"phase-trajectory", ft_->hint(), ft_, {460, 420}},
        {"st-trajectories", st_->hint(), st_, {460, 420}},
        {"t-symmetry", symm_->hint(), symm_, {760, 300}},
        {"averaged-cycle", mean_->hint(), mean_, {460, 420}},
        {"rhythmogram", ritm_->hint(), ritm_, {960, 320}},
        {"scatterogram", scat_->hint(), scat_, {440, 420}},
        {"histogram", hist_->hint(), hist_, {560, 340}},
        {"power-density", spectr_->hint(), spectr_, {640, 340}},
        {"power-bars", bars_->hint(), bars_, {380, 340}},
        {"hrv-parameters", tr2(context_.english, "Параметры ВСР", "HRV parameters"), hrvParams_, {440, 560}},
        {"hrv-conclusions", tr2(context_.english, "Заключения", "Conclusions"), hrvConclusions_, {640, 560}},
    };
}

// The widget is resized first so that both paths draw at the picture's size. Charts render
// themselves, while tables fit their columns and rows to their content and are then grabbed like
// any widget.
QImage TMeasurementCharts::render(const TPicture& picture) {
    picture.widget->resize(picture.size);
    if (auto* chart = dynamic_cast<TChart*>(picture.widget)) return chart->renderImage();
    if (auto* table = dynamic_cast<QTableWidget*>(picture.widget)) {
        table->resizeColumnsToContents();
        table->resizeRowsToContents();
    }
    return picture.widget->grab().toImage();
}

void TMeasurementCharts::signalBegan(const TSignal& s) {
    const double period = s.SamplePeriod();
    // Samples the whole signal will hold: a duration of 10 at a period of 0.002 gives 5000. A zero
    // or negative period gives 0 and avoids the division.
    const int capacity = period > 0 ? int(std::lround(s.Duration() / period)) : 0;
    ftDrawer_->Reset(capacity, period);
    // Empty lists with the new signal's T-wave mode, so nothing from the previous signal stays on
    // the S-T and symmetry charts.
    stDrawer_->setRecords({}, 0, s.tWaveMode());
    stDrawer_->ResetRanges();
    symmDrawer_->setRecords({}, 0, s.tWaveMode());
    symmDrawer_->ResetView();
    meanDrawer_->Clear();
    // Undo history and pending work from a previous signal are dropped.
    undoer_.Clear();
    pendingReference_.reset();
    newCycles_ = false;
}

void TMeasurementCharts::sampleProcessed(const TSignal&, int index, double value) {
    // Only stored; the trajectory is repainted in samplesAppended.
    ftDrawer_->AddSample(index, value);
}

void TMeasurementCharts::engineCycleMeasured(const TSignal&, const strovel::CycleInfo& info) {
    // Noted here, acted on after the engine's call returns: the drawers read the
    // engine's S-T list, which must not be read from inside its own notification.
    newCycles_ = true;
    // Only the last reference cycle of an append is kept; a later one replaces an earlier one.
    if (info.IsReference)
        pendingReference_ = info;
}

// Reads the engine's S-T list once and hands the same list, count and mode to both drawers, so
// both charts show the same cycles.
void TMeasurementCharts::refreshRecords() {
    std::int32_t count = 0;
    const strovel::TDynTST list = signal_.actualSTList(count);
    const std::uint8_t mode = signal_.tWaveMode();
    stDrawer_->setRecords(list, count, mode);
    symmDrawer_->setRecords(list, count, mode);
}

void TMeasurementCharts::samplesAppended(const TSignal&) {
    // Records are fetched again only when a cycle was measured since the last append; otherwise
    // only the trajectory and the S-T chart repaint.
    if (newCycles_) {
        newCycles_ = false;
        refreshRecords();
        stDrawer_->FitRanges();
        // The symmetry window moves to the newest cycle before it repaints.
        symmDrawer_->FollowLatest();
        symmDrawer_->Repaint();
    }
    if (pendingReference_) {
        ftDrawer_->FitScale(pendingReference_->Length, pendingReference_->AnalysedBeyond);
        // Cleared after one fit, so later appends do not refit to the same cycle.
        pendingReference_.reset();
    }
    ftDrawer_->Repaint();
    stDrawer_->Repaint();
}

void TMeasurementCharts::progress(const TSignal&, const TInfoStruc& info) {
    // A final report changes nothing here.
    if (info.Final)
        return;
    meanDrawer_->SetInputInfo(QString::number(info.CyclesTotal), threeDigits(info.HeartRate),
                              threeDigits(double(info.SymmCurrent)));
}

void TMeasurementCharts::signalFinished(const TSignal& s) {
    // Pending flags are dropped because the records are read directly below.
    newCycles_ = false;
    pendingReference_.reset();
    refreshRecords();
    stDrawer_->SelectLatest();
    // The symmetry view is reset and given its vertical range and window width before scrolling is
    // enabled, and it repaints last so it shows the finished setup.
    symmDrawer_->ResetView();
    symmDrawer_->SetVerticalRange();
    symmDrawer_->FitWindow();
    symmDrawer_->EnableScrolling();
    symmDrawer_->Repaint();
    meanDrawer_->SetCycle(s.averagedCycle(), s.tWaveMode(), s.SamplePeriod());
    // Every rhythm chart and the HRV tables receive the same final record.
    const strovel::TRitmStruc& rhythm = s.ritm();
    ritmDrawer_->SetRhythm(rhythm);
    ritmDrawer_->EnableScrolling();
    scatDrawer_->SetRhythm(rhythm);
    histDrawer_->SetRhythm(rhythm);
    barsDrawer_->SetRhythm(rhythm);
    spectrDrawer_->SetRhythm(rhythm);
    hrvPresenter_->SetRhythm(rhythm);
    ftDrawer_->Repaint();
}

}  // namespace tessaryn::charts
