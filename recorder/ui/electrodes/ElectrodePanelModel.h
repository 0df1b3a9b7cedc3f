#pragma once
// What the electrode panel shows, without a widget: the selected cable, the contact word,
// the blink map and phase, whether a tick needs a repaint or the lost-contact sound, and
// where each label and circle goes.
#include <array>
#include <cstdint>

#include "recorder/ui/electrodes/ElectrodeCables.h"

namespace kelvor {

enum class TPanelAlignment { paLeft, paRight, paCenter };

struct TTickResult {
    bool Repaint = false;
    bool PlaySound = false;
};

struct TBlinkSwitch {
    bool StartTimer = false;
    bool StopTimer = false;
    bool Repaint = false;
};

class TElectrodePanelModel {
public:
    static constexpr int cBlinkPeriodMs = 500;  // one phase; a lost electrode cycles once a second

    TElectrodePanelModel();

    const TCableList& Cables() const { return fCables; }
    const TCable* Selected() const { return fSelected; }
    // Returns whether the picture changed.
    bool SetSelected(TCableID id);

    // Taken over on the next tick, so a burst of writes between ticks costs nothing.
    void SetLeads(std::uint16_t leads) { fLeads = leads; }
    std::uint16_t Leads() const { return fLeads; }

    // The caller writes this on every display update; only a real change starts or stops
    // the timer (restarting it each time would keep it from ever firing).
    TBlinkSwitch SetEnableBlink(bool enable);
    bool EnableBlink() const { return fEnableBlink; }

    void SetBeep(bool beep) { fBeep = beep; }
    bool Beep() const { return fBeep; }

    bool SetAlignment(TPanelAlignment alignment);  // returns whether the picture changed
    TPanelAlignment Alignment() const { return fAlignment; }

    bool Phase() const { return fPhase; }
    // Blink flag of an electrode position 0..10 (true: drawn as a hollow red circle).
    bool Blinking(int position) const;

    TTickResult Tick();

private:
    bool Visible(int position) const;

    TCableList fCables;
    const TCable* fSelected = nullptr;
    std::uint16_t fLeads = 0;
    std::array<bool, cPositionCount> fBlink{};
    bool fPhase = false;
    bool fEnableBlink = false;
    bool fBeep = true;
    TPanelAlignment fAlignment = TPanelAlignment::paCenter;
};

// Placement of the row of n electrodes in a panel `width` pixels wide.
struct TPanelGeometry {
    double Step = 0;  // pixels between circles, at most 28
    int X0 = 0;       // left edge of the row
    int FontPointSize = 7;
};
TPanelGeometry PanelGeometry(int width, int n, TPanelAlignment alignment);

struct TCircleBox {
    int Left, Top, Right, Bottom;  // right and bottom exclusive
};
TCircleBox CircleBox(const TPanelGeometry& g, int i);
int LabelLeft(const TPanelGeometry& g, int i, int labelWidth);

}  // namespace kelvor
