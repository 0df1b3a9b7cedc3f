#pragma once
// The values behind the settings dialog, without widgets: filled from the engine's
// settings, edited field by field, and read back on OK with every decimal field
// clamped to its range.
#include <array>
#include <string>
#include <string_view>

#include "engine/core/EngineSettings.h"
#include "engine/dialogs/DecimalInput.h"

namespace strovel::dialogs {

// Decimal fields, each named after its settings key.
enum TDecimalField : int {
    dfThreshold, dfAbsThreshold, dfWorkWindow, dfWorkZone, dfHeuristicIndent, dfHeuristicWindow,
    dfKorrThr, dfFastKorrThr, dfMinTTooth, dfMinPTooth,
    dfSigmaCount, dfExtrLeft, dfExtrRight, dfRaznThr, dfArtefThr,
    dfCount
};

// Whole-number fields (spin boxes).
enum TIntegerField : int {
    ifTrendWindow, ifMaxWindow, ifIterations, ifHeuristicIterations,
    ifLearnCycleNum, ifCyclesForFastRef, ifCorrNum, ifMedianaCorr, ifQuant,
    ifCount
};

struct TIntegerRange {
    int min;
    int max;
};

const TDecimalRange& decimalRange(TDecimalField f);
const TIntegerRange& integerRange(TIntegerField f);
// The settings key a field edits, e.g. "KorrThr".
const char* fieldKey(TDecimalField f);
const char* fieldKey(TIntegerField f);

class TMorfSettingsModel {
public:
    // `separator` is the system's decimal separator, shown in every decimal field.
    explicit TMorfSettingsModel(char separator = '.') : separator_(separator) {}

    void load(const TEngineSettings& s, bool analyseNegT);

    char separator() const { return separator_; }
    const std::string& text(TDecimalField f) const { return texts_[f]; }
    // Takes typed text when the field's rules allow it (separator converted);
    // returns false and keeps the old text otherwise.
    bool setText(TDecimalField f, std::string_view typed);
    // The up/down buttons: moves the value shown (the field's previous value when
    // the text is empty or a lone separator) and shows the result.
    void step(TDecimalField f, int steps);
    // The value the field's text stands for now, unclamped.
    double value(TDecimalField f) const;

    int integer(TIntegerField f) const;
    void setInteger(TIntegerField f, int v);  // clamped to the field's range

    // The smoothing algorithm decides which parameter group is editable.
    bool adaptiveGroupEnabled() const { return settings_.preprocessing.smoothingMode == TSmoothingMode::Adaptive; }
    bool heuristicGroupEnabled() const { return settings_.preprocessing.smoothingMode == TSmoothingMode::Heuristic; }

    // Check boxes, radio groups and lists edit these directly.
    TEngineSettings& settings() { return settings_; }
    bool& analyseNegT() { return analyseNegT_; }

    // OK: every decimal field read and clamped (a field left empty keeps its
    // previous value), its text rewritten; returns the settings to store.
    const TEngineSettings& commit();

private:
    template <class Self>
    static auto& slot(Self& self, TDecimalField f);
    template <class Self>
    static auto& slot(Self& self, TIntegerField f);

    char separator_;
    TEngineSettings settings_;
    bool analyseNegT_ = true;
    std::array<std::string, dfCount> texts_;
    std::array<double, dfCount> lastValues_{};  // loaded, stepped or committed
};

}  // namespace strovel::dialogs
