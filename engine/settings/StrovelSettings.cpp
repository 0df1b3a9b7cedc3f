/*
 * Maps the engine settings to and from integer keys of section "Settings". Fractional values are
 * kept in the file as scaled integers: reading divides by a fixed divisor, writing multiplies by
 * the same factor and rounds. A missing or unparsable key reads as its default, given in file
 * units. "ThrType" and "BalanseByTwoRanges" are written but never read back, so twoBands is always
 * false after a read.
 */
#include "engine/settings/StrovelSettings.h"

#include "engine/core/Numeric.h"

namespace strovel {
namespace {

// One key: its name, default as stored, and the divisor between file and use.
struct Scaled {
    const char* key;
    // The default in file units, before division: Threshold's 300 reads as 3.0.
    int stored;
    double divisor;
};

double readScaled(const platform::IniFile& ini, const Scaled& k) {
    // The integer is converted to double before dividing: KorrThr "85" gives 0.85, and a missing
    // KorrThr gives 70 / 100 = 0.70.
    return ini.readInteger(kSettingsSection, k.key, k.stored) / k.divisor;
}

void writeScaled(platform::IniFile& ini, const char* key, double value, double factor) {
    // Rounding instead of truncating keeps the round trip exact: 0.29 * 100 is 28.999999999999996
    // in double and would be stored as 28 if truncated.
    ini.writeInteger(kSettingsSection, key, roundInt(value * factor));
}

}  // namespace

TEngineSettings readEngineSettings(const platform::IniFile& ini) {
    TEngineSettings s;
    auto i = [&](const char* key, int def) { return ini.readInteger(kSettingsSection, key, def); };
    auto b = [&](const char* key, bool def) { return ini.readBool(kSettingsSection, key, def); };
    auto& p = s.preprocessing;
    p.adaptTimeSec = i("AdaptTime", 1);
    p.thresholdPercent = readScaled(ini, {"Threshold", 300, 100});
    p.iterations = i("Iterations", 2);
    p.maxWindow = i("MaxWindow", 30);
    p.useAbsThreshold = b("UseAbsThreshold", true);
    // The largest divisor in the file: the default 3000 becomes 0.03.
    p.absThresholdMv = readScaled(ini, {"AbsThreshold", 3000, 100000});
    p.workWindowSec = readScaled(ini, {"WorkWindow", 200, 100});
    p.workZonePercent = readScaled(ini, {"WorkZone", 8000, 100});
    p.trendWindowMs = i("Trend_Window_Msec", 798);
    const int mode = i("SmoothingMode", 0);
    // Only 1 and 2 select other modes; 0, a negative or any unknown number reads as Adaptive.
    p.smoothingMode = mode == 1 ? TSmoothingMode::Heuristic : mode == 2 ? TSmoothingMode::None : TSmoothingMode::Adaptive;
    // Thousandths of a second: 30 reads as 0.03 s.
    p.heuristicIndentSec = readScaled(ini, {"EvristicSmoothOtstup", 30, 1000});
    p.heuristicWindowSec = readScaled(ini, {"EvristicSmoothWnd", 60, 1000});
    p.autoSearchSmoothPoints = b("AutoSearchForSmoothPoints", true);
    p.heuristicIterations = i("EvristicSmoothIterations", 2);

    auto& c = s.selection;
    c.learnCycleNum = i("LearnCycleNum", 30);
    c.cutPercent = i("CutPercent", 50);
    c.thrPercent = i("ThrPerc", 500);
    c.absThr = readScaled(ini, {"AbsThr", 5, 100});
    c.korrThr = readScaled(ini, {"KorrThr", 70, 100});
    c.removeIso = b("RemoveIso", false);
    c.cyclesForFastRef = i("CyclesForFastRef", 3);
    c.fastKorrThr = readScaled(ini, {"FastKorrThr", 950, 1000});

    s.marking.minTToothMv = readScaled(ini, {"Min_T_Tooth", 20, 1000});
    s.marking.minPToothMv = readScaled(ini, {"Min_P_Tooth", 0, 1000});

    auto& r = s.rhythm;
    r.showDbgWindow = b("ShowDbgWindow", false);
    r.quantMs = i("Quant", 250);
    // Fixed false whatever the file holds; writeEngineSettings still stores it under
    // "BalanseByTwoRanges".
    r.twoBands = false;
    r.extrLeft = readScaled(ini, {"ExtrLeft", 80, 100});
    r.extrRight = readScaled(ini, {"ExtrRight", 120, 100});
    r.sigmaCount = readScaled(ini, {"SigmaCount", 300, 100});
    r.raznThr = readScaled(ini, {"RaznThr", 1500, 100});
    r.artefThr = readScaled(ini, {"ArtefThr", 1000, 100});
    r.correction = b("Correction", true);
    r.medianaCorrMs = i("MedianaCorr", 200);
    r.automatMode = i("AutomatMode", 3);
    r.gomeoMode = i("GomeoMode", 3);
    r.corrNum = i("CorrNum", 2);
    return s;
}

void writeEngineSettings(platform::IniFile& ini, const TEngineSettings& s) {
    // writeString replaces an existing key where it stands, so this order only decides where keys
    // missing from the file are appended.
    auto i = [&](const char* key, int v) { ini.writeInteger(kSettingsSection, key, v); };
    auto b = [&](const char* key, bool v) { ini.writeBool(kSettingsSection, key, v); };
    const auto& p = s.preprocessing;
    i("AdaptTime", p.adaptTimeSec);
    writeScaled(ini, "Threshold", p.thresholdPercent, 100);
    i("Iterations", p.iterations);
    i("MaxWindow", p.maxWindow);
    b("UseAbsThreshold", p.useAbsThreshold);
    writeScaled(ini, "AbsThreshold", p.absThresholdMv, 100000);
    writeScaled(ini, "WorkWindow", p.workWindowSec, 100);
    writeScaled(ini, "WorkZone", p.workZonePercent, 100);

    const auto& c = s.selection;
    i("LearnCycleNum", c.learnCycleNum);
    i("CutPercent", c.cutPercent);
    i("ThrPerc", c.thrPercent);
    i("ThrType", 2);  // the distance is always the correlation
    writeScaled(ini, "AbsThr", c.absThr, 100);
    writeScaled(ini, "KorrThr", c.korrThr, 100);
    b("RemoveIso", c.removeIso);
    i("Trend_Window_Msec", p.trendWindowMs);
    writeScaled(ini, "Min_T_Tooth", s.marking.minTToothMv, 1000);
    writeScaled(ini, "Min_P_Tooth", s.marking.minPToothMv, 1000);
    i("CyclesForFastRef", c.cyclesForFastRef);
    writeScaled(ini, "FastKorrThr", c.fastKorrThr, 1000);

    const auto& r = s.rhythm;
    b("ShowDbgWindow", r.showDbgWindow);
    i("Quant", r.quantMs);
    b("BalanseByTwoRanges", r.twoBands);
    writeScaled(ini, "ExtrLeft", r.extrLeft, 100);
    writeScaled(ini, "ExtrRight", r.extrRight, 100);
    writeScaled(ini, "SigmaCount", r.sigmaCount, 100);
    writeScaled(ini, "RaznThr", r.raznThr, 100);
    writeScaled(ini, "ArtefThr", r.artefThr, 100);
    b("Correction", r.correction);
    i("MedianaCorr", r.medianaCorrMs);
    i("AutomatMode", r.automatMode);
    i("GomeoMode", r.gomeoMode);
    i("CorrNum", r.corrNum);
    // The enum is written as its integer value, which readEngineSettings maps back through 1 and
    // 2.
    i("SmoothingMode", static_cast<int>(p.smoothingMode));
    writeScaled(ini, "EvristicSmoothOtstup", p.heuristicIndentSec, 1000);
    writeScaled(ini, "EvristicSmoothWnd", p.heuristicWindowSec, 1000);
    b("AutoSearchForSmoothPoints", p.autoSearchSmoothPoints);
    i("EvristicSmoothIterations", p.heuristicIterations);
}

}  // namespace strovel
