/*
 * A viewer widget that stacks a trace panel, heart-rate strip, toggle bar, time ruler and button
 * panel in one column. Impl holds the state they share: source, marker sample, speed and gain
 * steps, page mode, page and channel gains. Signals from the child widgets become calls on the
 * public setters, which store the value, pass it to the children and end in RefreshGraph, which
 * packs the state into one TGraphParams for the graph panel. The heart-rate strip is addressed in
 * milliseconds, and positions are converted with the effective rate. CheckLineLength emits
 * LineLengthInTimeCountChanged only when the samples per screen actually change.
 */
#include "recorder/ui/viewer/TcvSignalEditor.h"

#include "recorder/locl/TConstList.h"
#include "recorder/ui/viewer/HrView.h"
#include "recorder/ui/viewer/SignalGraphPanel.h"
#include "recorder/ui/viewer/SignalTimeControl.h"
#include "recorder/ui/viewer/SignalViewButtonPanel.h"
#include "recorder/ui/viewer/SignalViewModel.h"

#include <QEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvor {

struct TcvSignalEditor::Impl {
    // Filled only when the constructor got no text table; texts then points into it, otherwise at
    // the caller's table.
    std::unique_ptr<TConstList> ownTexts;
    const TConstList* texts = nullptr;

    TEcgSignal* source = nullptr;
    QDateTime start;
    // First sample of the screen; kept at 0 or above unless ftMode is on, because
    // SetMarkerTimeCount clamps it.
    std::int64_t marker = 0;
    int speedStep = cDefaultStep;
    int gainStep = cDefaultStep;
    // One gain per GainIndex slot, so several viewer channels can share an entry.
    std::array<double, cChannelGainCount> gains{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // askedMode keeps the caller's wish while mode is what the channel count allows, so a later
    // change of channel count can return to the wished mode.
    TEcgViewMode askedMode = evmAll;
    TEcgViewMode mode = evmAll;
    int page = 0;
    int channels = 0;
    int measureMode = 0;
    bool ftMode = false;
    bool flip = false;
    bool flipVisible = false;
    bool showBeatMarkers = false;
    bool showHr = true;
    bool showIsoline = false;
    bool filterSupport = false;
    // Added to the marker only while ftMode is on (see RefreshGraph).
    std::int64_t ftOffset = 0;
    // Starts at -1, a value SamplesPerScreen does not produce, so the first CheckLineLength always
    // emits.
    std::int64_t lastLineLength = -1;
    // Drag moves are computed from this start value rather than from the current marker, so the dx
    // of each move is taken from the drag's start and not added twice.
    std::int64_t dragFromMarker = 0;

    TcvSignalGraphPanel* graph = nullptr;
    THrView* hr = nullptr;
    QToolButton* hrBar = nullptr;
    TcvSignalTimeControl* ruler = nullptr;
    TSignalViewButtonPanel* buttons = nullptr;

    // EffectiveRate never returns zero or a negative value, so the divisions by Rate() below
    // cannot divide by zero.
    double Rate() const { return EffectiveRate(source); }
    std::int64_t Length() const { return source ? std::max<std::int64_t>(0, source->EcgLength()) : 0; }
};

TcvSignalEditor::TcvSignalEditor(const TConstList* texts, QWidget* parent) : QWidget(parent), d(new Impl)
{
    if (!texts) {
        d->ownTexts = std::make_unique<TConstList>();
        texts = d->ownTexts.get();
    }
    d->texts = texts;

    d->graph = new TcvSignalGraphPanel(this);
    d->hr = new THrView(texts, this);
    d->hrBar = new QToolButton(this);
    d->hrBar->setFixedHeight(12);
    d->hrBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    d->hrBar->setArrowType(Qt::DownArrow);
    d->hrBar->setAutoRaise(true);
    d->hrBar->setFocusPolicy(Qt::NoFocus);
    d->ruler = new TcvSignalTimeControl(this);
    d->buttons = new TSignalViewButtonPanel(texts, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(d->graph, 1);
    column->addWidget(d->hr);
    column->addWidget(d->hrBar);
    column->addWidget(d->ruler);
    column->addWidget(d->buttons);

    // Only the graph's own width changes samples per screen, so its resize events are watched here
    // instead of the editor's.
    d->graph->installEventFilter(this);
    d->buttons->SetSpeedStep(d->speedStep);
    d->buttons->SetGainStep(d->gainStep);

    // Example: width 1000 px, rate 500, speed step 1 gives 5600 samples per screen, so one forward
    // notch moves the marker back 2800 samples.
    connect(d->graph, &TcvSignalGraphPanel::WheelSteps, this, [this](int forward) {
        // Forward turns go back in time, by half a screen per notch.
        MoveMarkerBy(-std::int64_t(forward) * (GetLineLengthInTimeCount() / 2));
    });
    connect(d->graph, &TcvSignalGraphPanel::DragStarted, this, [this] { d->dragFromMarker = d->marker; });
    connect(d->graph, &TcvSignalGraphPanel::DragMoved, this, [this](int dx) {
        const int w = d->graph->width();
        if (w <= 0)
            return;
        // Example: 5600 samples per screen over 1000 px and dx = 100 give 560 samples; dragging
        // right shows earlier signal. The target is clamped at 0 before it becomes a delta, so
        // MoveMarkerBy's end limit still applies.
        const std::int64_t target =
            d->dragFromMarker - RoundEven(double(GetLineLengthInTimeCount()) * dx / double(w));
        MoveMarkerBy(std::max<std::int64_t>(0, target) - d->marker);
    });
    connect(d->graph, &TcvSignalGraphPanel::GainRequest, this, [this](int channel, double value) {
        SetChannelGain(channel, value);
        emit SetAmpRequest(channel, value);
    });
    connect(d->hr, &THrView::PositionRequest, this, [this](std::int64_t ms) {
        // Example: 2000 ms at rate 500 is sample 1000. The strip is then given the exact ms again,
        // because SetMarkerTimeCount returns early when the sample does not change and would
        // otherwise leave the strip unchanged.
        SetMarkerTimeCount(RoundEven(double(ms) * d->Rate() / 1000.0));
        d->hr->SetPositionMs(ms);
    });
    connect(d->hrBar, &QToolButton::clicked, this, [this] { SetShowHrView(!d->showHr); });
    connect(d->ruler, &TcvSignalTimeControl::MarkerRequest, this, [this](std::int64_t pos) { SetMarkerTimeCount(pos); });

    connect(d->buttons, &TSignalViewButtonPanel::ViewModeChosen, this, [this](TEcgViewMode m) { SetViewMode(m); });
    connect(d->buttons, &TSignalViewButtonPanel::PageStepRequest, this, [this](int delta) { StepPage(delta); });
    connect(d->buttons, &TSignalViewButtonPanel::GainStepRequest, this,
            [this](int delta) { SetGainStep(d->gainStep + delta); });
    connect(d->buttons, &TSignalViewButtonPanel::SpeedStepRequest, this,
            [this](int delta) { SetSpeedStep(d->speedStep + delta); });
    connect(d->buttons, &TSignalViewButtonPanel::MeasureModeChanged, this, [this](int m) {
        d->measureMode = m;
        d->graph->SetMeasureMode(m);
    });
    connect(d->buttons, &TSignalViewButtonPanel::DeleteMeasuresRequest, this, [this] { DeleteMeasures(); });
    connect(d->buttons, &TSignalViewButtonPanel::FlipToggled, this, [this](bool on) {
        SetFlip(on);
        emit FlipChangeRequest();
    });
    connect(d->buttons, &TSignalViewButtonPanel::ArrowClicked, this, [this](TArrowStyle s) {
        // One second is round(rate) samples; a whole page is one screen's sample count at the
        // current speed and width.
        const std::int64_t second = RoundEven(d->Rate());
        const std::int64_t screen = GetLineLengthInTimeCount();
        switch (s) {
        case asPrevPage: MoveMarkerBy(-screen); break;
        case asPrevSec: MoveMarkerBy(-second); break;
        case asNextSec: MoveMarkerBy(second); break;
        case asNextPage: MoveMarkerBy(screen); break;
        }
    });

    // The mode is resolved for zero channels before any source is set.
    ApplyViewMode();
    RefreshGraph();
}

TcvSignalEditor::~TcvSignalEditor() = default;

// ---------------------------------------------------------------- source and position

void TcvSignalEditor::SetEcgProcessor(TEcgSignal* source)
{
    d->source = source;
    d->hr->SetSource(source);
    d->ruler->SetSource(source);
    // A negative channel count from the source counts as none.
    d->channels = source ? std::max(0, source->EcgChannelCount()) : 0;
    d->buttons->SetChannelCount(d->channels);
    // A new source starts at its beginning with no measurements left from the previous one.
    d->marker = 0;
    d->hr->SetPositionMs(0);
    d->ruler->SetMarker(0);
    d->graph->DeleteMeasures();
    ApplyViewMode();  // back to page 0 as well
    // The rate can differ between sources, and so can samples per screen.
    CheckLineLength();
}

TEcgSignal* TcvSignalEditor::EcgProcessor() const { return d->source; }

void TcvSignalEditor::SetStartTime(const QDateTime& start)
{
    d->start = start;
    d->hr->SetStartTime(start);
    d->ruler->SetStartTime(start);
    RefreshGraph();
}

QDateTime TcvSignalEditor::StartTime() const { return d->start; }

void TcvSignalEditor::SetMarkerTimeCount(std::int64_t position)
{
    // Outside live mode any position below 1 becomes 0; in live mode negative positions are kept.
    if (!d->ftMode && position < 1)
        position = 0;
    // An unchanged position causes no redraw and no MarkerTimeCountChanged.
    if (position == d->marker)
        return;
    d->marker = position;
    // Example: sample 1000 at rate 500 is 2000 ms.
    d->hr->SetPositionMs(RoundEven(double(position) * 1000.0 / d->Rate()));
    d->ruler->SetMarker(position);
    RefreshGraph();
    emit MarkerTimeCountChanged(position);
}

std::int64_t TcvSignalEditor::MarkerTimeCount() const { return d->marker; }
std::int64_t TcvSignalEditor::GetRangeTimeCount() const { return d->Length(); }

std::int64_t TcvSignalEditor::GetLineLengthInTimeCount() const
{
    // Depends on the graph panel's current width, so the value changes with every resize.
    return SamplesPerScreen(d->graph->width(), d->Rate(), LineTimeLengthOfSpeedStep(d->speedStep));
}

void TcvSignalEditor::MoveMarkerBy(std::int64_t delta)
{
    std::int64_t target = d->marker + delta;
    if (delta > 0) {
        // Paging forward stops at the last full screen of the signal.
        const std::int64_t last = std::max<std::int64_t>(0, d->Length() - GetLineLengthInTimeCount());
        // Example: length 10000 and a screen of 5600 give last = 4400; marker 3000 plus 2800 stops
        // at 4400. When the marker is already past last, max keeps it there rather than moving it
        // back. Backward moves are only limited by SetMarkerTimeCount.
        target = std::min(target, std::max(last, d->marker));
    }
    SetMarkerTimeCount(target);
}

// ---------------------------------------------------------------- view

void TcvSignalEditor::UpdateView()
{
    DeleteMeasures();
    d->hr->Reload();
    d->graph->InvalidateSignal();
    d->ruler->update();
    CheckLineLength();
}

void TcvSignalEditor::FullUpdateView()
{
    // A live source may change its leads (another cable); that returns to page 0.
    const int channels = d->source ? std::max(0, d->source->EcgChannelCount()) : 0;
    // Only a real change of channel count resets the mode and the page.
    if (channels != d->channels) {
        d->channels = channels;
        d->buttons->SetChannelCount(channels);
        ApplyViewMode();
    }
    UpdateView();
    RefreshGraph();
}

void TcvSignalEditor::DeleteMeasures() { d->graph->DeleteMeasures(); }

void TcvSignalEditor::SetFlip(bool flip)
{
    d->flip = flip;
    d->buttons->SetFlip(flip);
    RefreshGraph();
}
bool TcvSignalEditor::Flip() const { return d->flip; }

void TcvSignalEditor::SetFlipVisible(bool visible)
{
    d->flipVisible = visible;
    d->buttons->SetFlipVisible(visible);
}

void TcvSignalEditor::SetShowBeatMarkers(bool show)
{
    d->showBeatMarkers = show;
    RefreshGraph();
}

void TcvSignalEditor::SetFTMode(bool live)
{
    d->ftMode = live;
    // Leaving live mode with a negative marker brings it to 0, the lowest value the clamp in
    // SetMarkerTimeCount allows.
    if (!live && d->marker < 0)
        SetMarkerTimeCount(0);
    RefreshGraph();
}
bool TcvSignalEditor::FTMode() const { return d->ftMode; }

void TcvSignalEditor::SetFilterSupport(bool support)
{
    d->filterSupport = support;
    d->buttons->SetFilterSupport(support);
}

void TcvSignalEditor::SetShowHrView(bool show)
{
    d->showHr = show;
    d->hr->setVisible(show);
    d->hrBar->setArrowType(show ? Qt::DownArrow : Qt::UpArrow);
}
bool TcvSignalEditor::ShowHrView() const { return d->showHr; }

void TcvSignalEditor::SetShowIsoline(bool show)
{
    d->showIsoline = show;
    RefreshGraph();
}

void TcvSignalEditor::SetMeasureMode(int mode)
{
    // Only 2 (time) and 3 (amplitude) are kept; every other value switches measuring off.
    d->measureMode = mode == 2 || mode == 3 ? mode : 0;
    d->buttons->SetMeasureMode(d->measureMode);
    d->graph->SetMeasureMode(d->measureMode);
}
int TcvSignalEditor::MeasureMode() const { return d->measureMode; }

void TcvSignalEditor::SetViewMode(TEcgViewMode mode)
{
    d->askedMode = mode;
    ApplyViewMode();
}
TEcgViewMode TcvSignalEditor::ViewMode() const { return d->mode; }

void TcvSignalEditor::ApplyViewMode()
{
    d->mode = EffectiveViewMode(d->askedMode, d->channels);
    // Each mode change, including one forced by the channel count, returns to page 0.
    d->page = 0;
    d->buttons->SetViewMode(d->mode);
    RefreshGraph();
}

int TcvSignalEditor::Page() const { return d->page; }
int TcvSignalEditor::PageCount() const { return kelvor::PageCount(d->mode, d->channels); }

void TcvSignalEditor::StepPage(int delta)
{
    const int n = PageCount();
    // The double modulo wraps negative steps: n = 3, page 0, delta -1 gives page 2. PageCount is
    // at least 1, so n is never zero.
    d->page = ((d->page + delta) % n + n) % n;
    RefreshGraph();
}

std::vector<int> TcvSignalEditor::ShownChannels() const
{
    std::vector<int> out;
    // Without a source no channels are shown.
    if (!d->source)
        return out;
    for (Ttc12Channel c : PageChannels(d->mode, d->page, d->channels, d->source->EcgLeadSystem(), d->source->RespEnable()))
        out.push_back(int(c));
    return out;
}

void TcvSignalEditor::SetFuncTestStartOffset(std::int64_t offset)
{
    d->ftOffset = offset;
    RefreshGraph();
}
std::int64_t TcvSignalEditor::FuncTestStartOffset() const { return d->ftOffset; }

void TcvSignalEditor::RetranslateTexts()
{
    d->buttons->Retranslate();
    d->hr->update();
}

QString TcvSignalEditor::TimeStrByTimeCount(std::int64_t position, int level) const
{
    return TimeStrOfPosition(d->start, d->Rate(), position, level);
}

void TcvSignalEditor::SetSpeedStep(int k)
{
    // Steps outside -1 .. 3 are clamped, so repeated button clicks stop at the ends.
    k = std::clamp(k, cMinStep, cMaxStep);
    d->speedStep = k;
    d->buttons->SetSpeedStep(k);
    RefreshGraph();
    CheckLineLength();
}
int TcvSignalEditor::SpeedStep() const { return d->speedStep; }
int TcvSignalEditor::LineTimeLength() const { return LineTimeLengthOfSpeedStep(d->speedStep); }

void TcvSignalEditor::SetGainStep(int k)
{
    k = std::clamp(k, cMinStep, cMaxStep);
    d->gainStep = k;
    d->buttons->SetGainStep(k);
    RefreshGraph();
}
int TcvSignalEditor::GainStep() const { return d->gainStep; }

void TcvSignalEditor::SetChannelGain(int channel, double value)
{
    // Rejects channels outside the enum, and zero, negative and NaN gains, since NaN fails value >
    // 0.
    if (channel < 0 || channel > chSpO2 || !(value > 0))
        return;
    d->gains[std::size_t(GainIndex(Ttc12Channel(channel)))] = value;
    RefreshGraph();
}

double TcvSignalEditor::ChannelGain(int channel) const
{
    // Out-of-range channels read as the neutral gain 1.0.
    if (channel < 0 || channel > chSpO2)
        return 1.0;
    return d->gains[std::size_t(GainIndex(Ttc12Channel(channel)))];
}

TcvSignalGraphPanel* TcvSignalEditor::GraphPanel() const { return d->graph; }
TcvSignalTimeControl* TcvSignalEditor::TimeControl() const { return d->ruler; }
THrView* TcvSignalEditor::HrView() const { return d->hr; }
QWidget* TcvSignalEditor::HrToggleBar() const { return d->hrBar; }
TSignalViewButtonPanel* TcvSignalEditor::ButtonPanel() const { return d->buttons; }

void TcvSignalEditor::RefreshGraph()
{
    TGraphParams p;
    p.Source = d->source;
    // The functional test offset shifts the drawn start only in live mode; the marker itself stays
    // unshifted.
    p.Start = d->marker + (d->ftMode ? d->ftOffset : 0);
    p.LineTimeLength = LineTimeLengthOfSpeedStep(d->speedStep);
    p.SpeedStep = d->speedStep;
    p.GainStep = d->gainStep;
    // Without a source the channel list stays empty.
    if (d->source)
        p.Channels = PageChannels(d->mode, d->page, d->channels, d->source->EcgLeadSystem(), d->source->RespEnable());
    p.Flip = d->flip;
    p.ShowBeatMarkers = d->showBeatMarkers;
    p.ShowIsoline = d->showIsoline;
    // Per-channel gain captions are shown only in live mode.
    p.ShowGains = d->ftMode;
    p.Gains = d->gains;
    p.StartTime = d->start;
    d->graph->SetParams(p);
}

void TcvSignalEditor::CheckLineLength()
{
    const std::int64_t n = GetLineLengthInTimeCount();
    if (n == d->lastLineLength)
        return;
    d->lastLineLength = n;
    emit LineLengthInTimeCountChanged();
}

void TcvSignalEditor::resizeEvent(QResizeEvent* event)
{
    // The heart-rate strip takes a quarter of the editor's height, but never less than 20 px.
    d->hr->setFixedHeight(std::max(20, height() / 4));
    QWidget::resizeEvent(event);
}

bool TcvSignalEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == d->graph && event->type() == QEvent::Resize)
        CheckLineLength();
    return QWidget::eventFilter(watched, event);
}

}  // namespace kelvor
