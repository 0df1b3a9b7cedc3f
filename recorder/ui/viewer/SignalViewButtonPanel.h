/*
 * Declares the control row: setters mirror viewer state into its buttons, accessors hand out each
 * child widget, and signals report user requests as step deltas, modes or toggles.
 */
#pragma once
// The viewer's row of controls: page mode and paging, gain and paper speed, the two
// measuring buttons (at most one down), deleting measurements, the recorder's filter
// switches (only with filter support), polarity, and the four step buttons.
#include "recorder/ui/viewer/SignalViewModel.h"

#include <QWidget>

#include <array>

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace kelvor {

class TConstList;

// Order matters: these values index the step buttons, their glyphs and their tooltip text numbers.
enum TArrowStyle { asPrevPage, asPrevSec, asNextSec, asNextPage };

class TSignalViewButtonPanel : public QWidget {
    Q_OBJECT
public:
    // Height of the row and of every button in it; symbol buttons are also this wide.
    static constexpr int cHeight = 21;
    // Interval in milliseconds between repeats of a held step button.
    static constexpr int cRepeatMs = 50;

    explicit TSignalViewButtonPanel(const TConstList* texts, QWidget* parent = nullptr);

    void SetChannelCount(int channels);  // which page modes the menu offers
    void SetViewMode(TEcgViewMode mode);
    void SetGainStep(int k);
    void SetSpeedStep(int k);
    // Measure mode codes: 3 for amplitude, 2 for time, 0 for none.
    void SetMeasureMode(int mode);
    int MeasureMode() const;
    void SetFilterSupport(bool support);
    void SetFlipVisible(bool visible);
    void SetFlip(bool flip);
    void Retranslate();

    QToolButton* ModeButton() const { return fMode; }
    QAction* ModeAction(TEcgViewMode mode) const { return fModeActions[std::size_t(mode)]; }
    QToolButton* PageButton(bool next) const { return next ? fNextPage : fPrevPage; }
    QToolButton* GainButton(bool up) const { return up ? fGainUp : fGainDown; }
    QToolButton* SpeedButton(bool up) const { return up ? fSpeedUp : fSpeedDown; }
    QLabel* GainLabel() const { return fGainLabel; }
    QLabel* SpeedLabel() const { return fSpeedLabel; }
    QToolButton* AmpButton() const { return fAmp; }
    QToolButton* TimeButton() const { return fTime; }
    QToolButton* DeleteButton() const { return fDelete; }
    QLabel* FilterLabel() const { return fFilterLabel; }
    // i selects one of the four filter buttons, from 0 to 3.
    QToolButton* FilterButton(int i) const { return fFilters[std::size_t(i)]; }
    QToolButton* ElCntrlButton() const { return fElCntrl; }
    QToolButton* FlipButton() const { return fFlip; }
    QToolButton* ArrowButton(TArrowStyle s) const { return fArrows[std::size_t(s)]; }

signals:
    void ViewModeChosen(TEcgViewMode mode);
    void PageStepRequest(int delta);
    // delta is -1 for the minus button and +1 for the plus button.
    void GainStepRequest(int delta);
    void SpeedStepRequest(int delta);
    void MeasureModeChanged(int mode);
    void DeleteMeasuresRequest();
    void FlipToggled(bool on);
    void ElCntrlToggled(bool on);
    void ArrowClicked(TArrowStyle style);

private:
    QToolButton* MakeButton(const QString& glyph, bool checkable = false);
    void OnMeasureToggled(QToolButton* which, bool on);

    const TConstList* fTexts;
    // Kept so Retranslate can rebuild the gain and speed captions with their current values.
    int fGainStep = cDefaultStep, fSpeedStep = cDefaultStep;
    // Retranslate shows this mode's name until SetViewMode is called.
    TEcgViewMode fViewMode = evmAll;
    QToolButton* fMode;
    QMenu* fModeMenu;
    // Indexed by TEcgViewMode value, not by menu order.
    std::array<QAction*, 4> fModeActions{};
    QToolButton *fPrevPage, *fNextPage;
    QLabel* fGainLabel;
    QToolButton *fGainDown, *fGainUp;
    QLabel* fSpeedLabel;
    QToolButton *fSpeedDown, *fSpeedUp;
    QToolButton *fAmp, *fTime, *fDelete;
    QLabel* fFilterLabel;
    std::array<QToolButton*, 4> fFilters{};
    QToolButton *fElCntrl, *fFlip;
    std::array<QToolButton*, 4> fArrows{};
};

}  // namespace kelvor
