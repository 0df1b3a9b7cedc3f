/*
 * Builds the viewer's control row in a fixed left-to-right order and turns each click into a
 * signal carrying a step delta, a chosen mode or a toggle state, while the Set methods push the
 * owner's state back into the buttons. Setters that change checkable buttons block their signals,
 * so mirroring state never comes back as a user request. Captions and tooltips are text numbers
 * looked up in the TConstList given to the constructor, and Retranslate can be rerun to refresh
 * all of them from the stored view mode, gain step and speed step. The constructor ends with the
 * filter controls, the polarity button and every page mode hidden until the owner reports support
 * and a channel count.
 */
#include "recorder/ui/viewer/SignalViewButtonPanel.h"

#include "recorder/locl/TConstList.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace kelvor {

namespace {
// Text numbers of the page modes, by TEcgViewMode.
constexpr int kModeText[4] = {59, 58, 57, 56};
// Caption and tooltip text numbers for the four filter buttons, in fFilters order.
constexpr int kFilterText[4] = {13, 14, 15, 16};
// Tooltip text numbers for the step buttons, indexed by TArrowStyle.
constexpr int kArrowText[4] = {3081, 3082, 3083, 3084};
const char* const kArrowGlyph[4] = {"\u00AB", "\u2039", "\u203A", "\u00BB"};
}  // namespace

TSignalViewButtonPanel::TSignalViewButtonPanel(const TConstList* texts, QWidget* parent)
    : QWidget(parent), fTexts(texts)
{
    setFixedHeight(cHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);

    fMode = MakeButton(QString());
    // The mode button opens its menu as soon as it is pressed instead of acting as a click.
    fMode->setPopupMode(QToolButton::InstantPopup);
    fModeMenu = new QMenu(fMode);
    // The group keeps at most one page mode checked at a time.
    auto* group = new QActionGroup(fModeMenu);
    // Goes from evmAll down, so the menu lists the widest mode first, while fModeActions stays
    // indexed by the mode value.
    for (int m = evmAll; m >= evmOne; --m) {
        QAction* a = fModeMenu->addAction(QString());
        a->setCheckable(true);
        group->addAction(a);
        fModeActions[std::size_t(m)] = a;
        connect(a, &QAction::triggered, this, [this, m] { emit ViewModeChosen(TEcgViewMode(m)); });
    }
    fMode->setMenu(fModeMenu);
    fMode->setMinimumWidth(90);
    fPrevPage = MakeButton(QStringLiteral("\u25B2"));
    fNextPage = MakeButton(QStringLiteral("\u25BC"));
    // Up arrow steps one page back, down arrow one page forward.
    connect(fPrevPage, &QToolButton::clicked, this, [this] { emit PageStepRequest(-1); });
    connect(fNextPage, &QToolButton::clicked, this, [this] { emit PageStepRequest(1); });
    row->addWidget(fMode);
    row->addWidget(fPrevPage);
    row->addWidget(fNextPage);
    row->addSpacing(6);

    fGainDown = MakeButton(QStringLiteral("\u2212"));
    fGainLabel = new QLabel(this);
    fGainLabel->setAlignment(Qt::AlignCenter);
    fGainLabel->setMinimumWidth(70);
    fGainUp = MakeButton(QStringLiteral("+"));
    connect(fGainDown, &QToolButton::clicked, this, [this] { emit GainStepRequest(-1); });
    connect(fGainUp, &QToolButton::clicked, this, [this] { emit GainStepRequest(1); });
    row->addWidget(fGainDown);
    row->addWidget(fGainLabel);
    row->addWidget(fGainUp);
    row->addSpacing(6);

    fSpeedDown = MakeButton(QStringLiteral("\u2212"));
    fSpeedLabel = new QLabel(this);
    fSpeedLabel->setAlignment(Qt::AlignCenter);
    fSpeedLabel->setMinimumWidth(70);
    fSpeedUp = MakeButton(QStringLiteral("+"));
    connect(fSpeedDown, &QToolButton::clicked, this, [this] { emit SpeedStepRequest(-1); });
    connect(fSpeedUp, &QToolButton::clicked, this, [this] { emit SpeedStepRequest(1); });
    row->addWidget(fSpeedDown);
    row->addWidget(fSpeedLabel);
    row->addWidget(fSpeedUp);
    row->addSpacing(6);

    fAmp = MakeButton(QStringLiteral("\u2195"), true);
    fTime = MakeButton(QStringLiteral("\u2194"), true);
    fDelete = MakeButton(QStringLiteral("\u2715"));
    // Both measuring toggles go through OnMeasureToggled, which keeps at most one of them down.
    connect(fAmp, &QToolButton::toggled, this, [this](bool on) { OnMeasureToggled(fAmp, on); });
    connect(fTime, &QToolButton::toggled, this, [this](bool on) { OnMeasureToggled(fTime, on); });
    connect(fDelete, &QToolButton::clicked, this, [this] { emit DeleteMeasuresRequest(); });
    row->addWidget(fAmp);
    row->addWidget(fTime);
    row->addWidget(fDelete);
    row->addSpacing(6);

    fFilterLabel = new QLabel(this);
    row->addWidget(fFilterLabel);
    for (auto& f : fFilters) {
        // Filter buttons start with no caption; Retranslate fills it, and the empty glyph keeps
        // MakeButton from making them square.
        f = MakeButton(QString(), true);
        row->addWidget(f);
    }
    fElCntrl = MakeButton(QStringLiteral("\u26A1"), true);
    connect(fElCntrl, &QToolButton::toggled, this, [this](bool on) { emit ElCntrlToggled(on); });
    row->addWidget(fElCntrl);
    fFlip = MakeButton(QStringLiteral("\u00B1"), true);
    connect(fFlip, &QToolButton::toggled, this, [this](bool on) { emit FlipToggled(on); });
    row->addWidget(fFlip);

    row->addStretch(1);
    // TArrowStyle values from asPrevPage to asNextPage index the glyph, tooltip and fArrows arrays
    // directly.
    for (int s = asPrevPage; s <= asNextPage; ++s) {
        QToolButton* b = MakeButton(QString::fromUtf8(kArrowGlyph[s]));
        // Held down, a step button repeats.
        b->setAutoRepeat(true);
        // The first repeat comes after 300 ms, then one every cRepeatMs while the button stays
        // down.
        b->setAutoRepeatDelay(300);
        b->setAutoRepeatInterval(cRepeatMs);
        connect(b, &QToolButton::clicked, this, [this, s] { emit ArrowClicked(TArrowStyle(s)); });
        fArrows[std::size_t(s)] = b;
        row->addWidget(b);
    }

    // These run only after every button exists, because SetChannelCount and Retranslate touch the
    // mode actions and all the other child widgets.
    SetFilterSupport(false);
    SetFlipVisible(false);
    SetChannelCount(0);
    Retranslate();
}

QToolButton* TSignalViewButtonPanel::MakeButton(const QString& glyph, bool checkable)
{
    auto* b = new QToolButton(this);
    b->setText(glyph);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    b->setFixedHeight(cHeight);
    b->setFocusPolicy(Qt::NoFocus);
    // A narrow viewer must not cut a caption: the panel asks for the room instead (an
    // explicit minimum width would let the layout squeeze the button below its text).
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Symbol buttons are square, so the row fits the program's smallest window.
    if (glyph.size() == 1)
        b->setFixedWidth(cHeight);
    return b;
}

void TSignalViewButtonPanel::Retranslate()
{
    for (int m = evmOne; m <= evmAll; ++m)
        fModeActions[std::size_t(m)]->setText(fTexts->GetItems(kModeText[m]));
    // kModeText is indexed by the mode's value, so the button shows the current mode's name.
    fMode->setText(fTexts->GetItems(kModeText[fViewMode]));
    fMode->setToolTip(fTexts->GetItems(68));
    const QString gainHint = fTexts->GetItems(2149), speedHint = fTexts->GetItems(2148);
    for (QWidget* w : {static_cast<QWidget*>(fGainDown), static_cast<QWidget*>(fGainLabel), static_cast<QWidget*>(fGainUp)})
        w->setToolTip(gainHint);
    for (QWidget* w : {static_cast<QWidget*>(fSpeedDown), static_cast<QWidget*>(fSpeedLabel), static_cast<QWidget*>(fSpeedUp)})
        w->setToolTip(speedHint);
    // The caption's %s is replaced by the current value; at step 2, for instance, GainMmPerMv
    // gives 20, shown as "20".
    fGainLabel->setText(fTexts->GetItems(2140).replace(QStringLiteral("%s"), StepNumberText(GainMmPerMv(fGainStep))));
    fSpeedLabel->setText(fTexts->GetItems(2141).replace(QStringLiteral("%s"), StepNumberText(SpeedMmPerSec(fSpeedStep))));
    fAmp->setToolTip(fTexts->GetItems(32));
    fTime->setToolTip(fTexts->GetItems(391));
    fDelete->setToolTip(fTexts->GetItems(69));
    fFilterLabel->setText(fTexts->GetItems(12));
    for (int i = 0; i < 4; ++i) {
        fFilters[std::size_t(i)]->setText(fTexts->GetItems(kFilterText[i]));
        fFilters[std::size_t(i)]->setToolTip(fTexts->GetItems(kFilterText[i]));
    }
    fElCntrl->setToolTip(fTexts->GetItems(70));
    fFlip->setToolTip(fTexts->GetItems(77));
    for (int s = asPrevPage; s <= asNextPage; ++s)
        fArrows[std::size_t(s)]->setToolTip(fTexts->GetItems(kArrowText[s]));
}

void TSignalViewButtonPanel::SetChannelCount(int channels)
{
    for (int m = evmOne; m <= evmAll; ++m)
        fModeActions[std::size_t(m)]->setVisible(ViewModeOffered(TEcgViewMode(m), channels));
}

void TSignalViewButtonPanel::SetViewMode(TEcgViewMode mode)
{
    fViewMode = mode;
    // Checking an action does not emit triggered, so mirroring the mode sends no ViewModeChosen;
    // the group unchecks the previous mode.
    fModeActions[std::size_t(mode)]->setChecked(true);
    fMode->setText(fTexts->GetItems(kModeText[mode]));
}

void TSignalViewButtonPanel::SetGainStep(int k)
{
    fGainStep = k;
    fGainLabel->setText(fTexts->GetItems(2140).replace(QStringLiteral("%s"), StepNumberText(GainMmPerMv(k))));
    // Disabling a button at the end of the range keeps step requests inside cMinStep to cMaxStep.
    fGainDown->setEnabled(k > cMinStep);
    fGainUp->setEnabled(k < cMaxStep);
}

void TSignalViewButtonPanel::SetSpeedStep(int k)
{
    fSpeedStep = k;
    fSpeedLabel->setText(fTexts->GetItems(2141).replace(QStringLiteral("%s"), StepNumberText(SpeedMmPerSec(k))));
    fSpeedDown->setEnabled(k > cMinStep);
    fSpeedUp->setEnabled(k < cMaxStep);
}

void TSignalViewButtonPanel::OnMeasureToggled(QToolButton* which, bool on)
{
    // The two measuring buttons: at most one down, both may be up.
    if (on) {
        // Blocking the other button's signals keeps its unchecking from reentering this method and
        // emitting a second MeasureModeChanged.
        QToolButton* other = which == fAmp ? fTime : fAmp;
        const QSignalBlocker block(other);
        other->setChecked(false);
    }
    // Emitted on release as well, so 0 reaches the owner when both are up.
    emit MeasureModeChanged(MeasureMode());
}

int TSignalViewButtonPanel::MeasureMode() const
{
    // Code 3 for amplitude, 2 for time, 0 for none; amplitude wins if both were down.
    return fAmp->isChecked() ? 3 : fTime->isChecked() ? 2 : 0;
}

void TSignalViewButtonPanel::SetMeasureMode(int mode)
{
    // Both are blocked so mirroring emits no MeasureModeChanged; any mode other than 2 or 3
    // releases both.
    const QSignalBlocker a(fAmp), t(fTime);
    fAmp->setChecked(mode == 3);
    fTime->setChecked(mode == 2);
}

void TSignalViewButtonPanel::SetFilterSupport(bool support)
{
    fFilterLabel->setVisible(support);
    for (QToolButton* f : fFilters)
        f->setVisible(support);
    // The polarity-independent electrode button shows and hides with the filter switches.
    fElCntrl->setVisible(support);
}

void TSignalViewButtonPanel::SetFlipVisible(bool visible)
{
    fFlip->setVisible(visible);
}

void TSignalViewButtonPanel::SetFlip(bool flip)
{
    // Blocked so the owner's own state is not echoed back as FlipToggled.
    const QSignalBlocker b(fFlip);
    fFlip->setChecked(flip);
}

}  // namespace kelvor
