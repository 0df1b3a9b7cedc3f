#include "recorder/ui/electrodes/ElectrodePanelModel.h"

#include <algorithm>
#include <cmath>

namespace kelvor {

namespace {

// Half to even, as everywhere in the recorder program.
int RoundEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

}  // namespace

TElectrodePanelModel::TElectrodePanelModel() : fCables(BuildCableList()) {}

bool TElectrodePanelModel::SetSelected(TCableID id) {
    const TCable* cable = fCables.SearchById(id);
    if (cable == fSelected) return false;
    fSelected = cable;
    return true;
}

TBlinkSwitch TElectrodePanelModel::SetEnableBlink(bool enable) {
    TBlinkSwitch result;
    if (enable) {
        result.StartTimer = !fEnableBlink;
        fEnableBlink = true;
        return result;
    }
    result.StopTimer = fEnableBlink;
    fEnableBlink = false;
    fLeads = 0;
    for (int p = 0; p < cPositionCount; ++p) {
        if (fBlink[p] && Visible(p)) result.Repaint = true;
        fBlink[p] = false;
    }
    return result;
}

bool TElectrodePanelModel::SetAlignment(TPanelAlignment alignment) {
    if (alignment == fAlignment) return false;
    fAlignment = alignment;
    return fSelected != nullptr;
}

bool TElectrodePanelModel::Blinking(int position) const {
    return position >= 0 && position < cPositionCount && fBlink[position];
}

bool TElectrodePanelModel::Visible(int position) const {
    return fSelected && position < static_cast<int>(fSelected->Electrodes.size());
}

TTickResult TElectrodePanelModel::Tick() {
    fPhase = !fPhase;
    bool changed = false;
    const int leadType = fSelected ? fSelected->LeadType : 1;
    for (int bit = 0; bit < 16; ++bit) {
        const int p = ContactPosition(leadType, bit);
        if (fLeads & (1u << bit)) {
            fBlink[p] = fPhase;
            changed = changed || Visible(p);
        } else if (fBlink[p]) {
            fBlink[p] = false;
            changed = changed || Visible(p);
        }
    }
    // Bits of positions the cable has no electrode for neither sound nor repaint: nothing
    // on the panel would tell the operator which contact the alarm is about.
    return {changed, fBeep && fPhase && changed};
}

TPanelGeometry PanelGeometry(int width, int n, TPanelAlignment alignment) {
    TPanelGeometry g;
    g.FontPointSize = width < 156 ? 6 : 7;
    if (n <= 0) return g;
    // A panel narrower than its margins stacks the circles rather than reversing the row.
    g.Step = std::clamp((width - 14) / static_cast<double>(n), 0.0, 28.0);
    g.X0 = alignment == TPanelAlignment::paCenter
               ? RoundEven(width / 2.0 - (n - 1) * g.Step / 2.0 - 6)
               : 1;
    return g;
}

TCircleBox CircleBox(const TPanelGeometry& g, int i) {
    const double centre = g.X0 + 5 + i * g.Step;
    return {RoundEven(centre - 5), 10, RoundEven(centre + 6), 21};
}

int LabelLeft(const TPanelGeometry& g, int i, int labelWidth) {
    return RoundEven(g.X0 + i * g.Step - labelWidth / 2.0 + 5);
}

}  // namespace kelvor
