/*
 * Backs the settings dialog with two constant tables holding each field's key and range, indexed
 * by the field enums. Two slot templates map each field to its member of the held TEngineSettings.
 * Decimal fields keep their typed text apart from the settings, and commit parses, clamps and
 * writes each text back. lastValues_ is the fallback when a text holds no number. Integer fields
 * write straight into the settings and are clamped on every set. load fills texts and values, so
 * it comes before any editing.
 */
#include "engine/dialogs/MorfSettingsModel.h"

#include <algorithm>

namespace strovel::dialogs {

namespace {

struct DecimalRow {
    const char* key;
    TDecimalRange range;
};

// Digits follow the settings file's scale (e.g. /1000 keeps three).
constexpr std::array<DecimalRow, dfCount> kDecimals{{
    {"Threshold", {0.1, 0.0, 100.0, 2}},
    {"AbsThreshold", {0.01, 0.0, 50.0, 5}},
    {"WorkWindow", {0.1, 1.0, 1000.0, 2}},
    {"WorkZone", {1.0, 10.0, 100.0, 2}},
    {"EvristicSmoothOtstup", {0.01, 0.0, 1.0, 3}},
    {"EvristicSmoothWnd", {0.005, 0.0, 10.0, 3}},
    {"KorrThr", {0.01, 0.0, 1.0, 2}},
    {"FastKorrThr", {0.01, 0.0, 1.0, 3}},
    {"Min_T_Tooth", {0.01, 0.0, 100.0, 3}},
    {"Min_P_Tooth", {0.01, 0.0, 100.0, 3}},
    {"SigmaCount", {0.5, 0.5, 10.0, 2}},
    {"ExtrLeft", {0.1, 0.1, 10.0, 2}},
    {"ExtrRight", {0.1, 0.1, 10.0, 2}},
    {"RaznThr", {1.0, 0.0, 1000.0, 2}},
    {"ArtefThr", {1.0, 0.0, 100.0, 2}},
}};

struct IntegerRow {
    const char* key;
    TIntegerRange range;
};

// Looked up by TIntegerField value, so the order must match that enum. CyclesForFastRef starts at
// 3, not 1.
constexpr std::array<IntegerRow, ifCount> kIntegers{{
    {"Trend_Window_Msec", {1, 10000}},
    {"MaxWindow", {1, 1000}},
    {"Iterations", {1, 100}},
    {"EvristicSmoothIterations", {1, 100}},
    {"LearnCycleNum", {1, 10000000}},
    {"CyclesForFastRef", {3, 10000000}},
    {"CorrNum", {1, 10000}},
    {"MedianaCorr", {0, 10000}},
    {"Quant", {1, 10000}},
}};

}  // namespace

const TDecimalRange& decimalRange(TDecimalField f) { return kDecimals[f].range; }
const TIntegerRange& integerRange(TIntegerField f) { return kIntegers[f].range; }
const char* fieldKey(TDecimalField f) { return kDecimals[f].key; }
const char* fieldKey(TIntegerField f) { return kIntegers[f].key; }

// The settings field behind each dialog field, for const and non-const models.
template <class Self>
auto& TMorfSettingsModel::slot(Self& self, TDecimalField f) {
    // Self is deduced as const or non-const, so the same switch yields a read-only reference for
    // value() and integer() and a writable one for commit and setInteger.
    auto& p = self.settings_.preprocessing;
    auto& c = self.settings_.selection;
    auto& r = self.settings_.rhythm;
    switch (f) {
        case dfThreshold: return p.thresholdPercent;
        case dfAbsThreshold: return p.absThresholdMv;
        case dfWorkWindow: return p.workWindowSec;
        case dfWorkZone: return p.workZonePercent;
        case dfHeuristicIndent: return p.heuristicIndentSec;
        case dfHeuristicWindow: return p.heuristicWindowSec;
        case dfKorrThr: return c.korrThr;
        case dfFastKorrThr: return c.fastKorrThr;
        case dfMinTTooth: return self.settings_.marking.minTToothMv;
        case dfMinPTooth: return self.settings_.marking.minPToothMv;
        case dfSigmaCount: return r.sigmaCount;
        case dfExtrLeft: return r.extrLeft;
        case dfExtrRight: return r.extrRight;
        case dfRaznThr: return r.raznThr;
        case dfArtefThr: return r.artefThr;
        case dfCount: break;
    }
    return r.artefThr;  // unreachable for valid fields
}

template <class Self>
auto& TMorfSettingsModel::slot(Self& self, TIntegerField f) {
    auto& p = self.settings_.preprocessing;
    auto& c = self.settings_.selection;
    auto& r = self.settings_.rhythm;
    switch (f) {
        case ifTrendWindow: return p.trendWindowMs;
        case ifMaxWindow: return p.maxWindow;
        case ifIterations: return p.iterations;
        case ifHeuristicIterations: return p.heuristicIterations;
        case ifLearnCycleNum: return c.learnCycleNum;
        case ifCyclesForFastRef: return c.cyclesForFastRef;
        case ifCorrNum: return r.corrNum;
        case ifMedianaCorr: return r.medianaCorrMs;
        case ifQuant: return r.quantMs;
        case ifCount: break;
    }
    return r.quantMs;  // unreachable for valid fields
}

void TMorfSettingsModel::load(const TEngineSettings& s, bool analyseNegT) {
    settings_ = s;
    analyseNegT_ = analyseNegT;
    for (int f = 0; f < dfCount; ++f) {
        const auto field = static_cast<TDecimalField>(f);
        // The loaded value becomes the fallback, so a field emptied before OK keeps what it was
        // loaded with.
        lastValues_[f] = slot(*this, field);
        // The text carries only the field's digits. For example, AbsThreshold 0.123456 shows
        // "0.12346", and commit later stores that rounded value even when the field is left
        // untouched.
        texts_[f] = formatDecimal(lastValues_[f], decimalRange(field).decimals, separator_);
    }
    // A spin box cannot show a value outside its range either.
    for (int f = 0; f < ifCount; ++f) setInteger(static_cast<TIntegerField>(f), slot(*this, static_cast<TIntegerField>(f)));
}

bool TMorfSettingsModel::setText(TDecimalField f, std::string_view typed) {
    // No range check happens here. "150" in Threshold is taken and is clamped only when stepped or
    // committed.
    auto accepted = acceptDecimalText(typed, separator_);
    if (!accepted) return false;
    texts_[f] = std::move(*accepted);
    return true;
}

// Neither rounded nor clamped. A text with no digit falls back to the last loaded, stepped or
// committed value.
double TMorfSettingsModel::value(TDecimalField f) const { return parseDecimal(texts_[f]).value_or(lastValues_[f]); }

void TMorfSettingsModel::step(TDecimalField f, int steps) {
    const auto& range = decimalRange(f);
    // The clamped result becomes the new fallback as well as the new text.
    lastValues_[f] = stepDecimal(value(f), range, steps);
    texts_[f] = formatDecimal(lastValues_[f], range.decimals, separator_);
}

// Reads the settings member, which setInteger has already clamped.
int TMorfSettingsModel::integer(TIntegerField f) const { return slot(*this, f); }

void TMorfSettingsModel::setInteger(TIntegerField f, int v) {
    const auto& range = integerRange(f);
    // Example: CyclesForFastRef set to 1 stores 3.
    slot(*this, f) = std::clamp(v, range.min, range.max);
}

const TEngineSettings& TMorfSettingsModel::commit() {
    for (int f = 0; f < dfCount; ++f) {
        const auto field = static_cast<TDecimalField>(f);
        const auto& range = decimalRange(field);
        // Example: a Threshold text of "150" commits 100 and the text becomes "100".
        const double v = clampDecimal(value(field), range);
        slot(*this, field) = v;
        // Keeps the fallback in step with what was stored, so a field emptied after this commit
        // falls back to the committed value.
        lastValues_[f] = v;
        texts_[f] = formatDecimal(v, range.decimals, separator_);
    }
    return settings_;
}

}  // namespace strovel::dialogs
