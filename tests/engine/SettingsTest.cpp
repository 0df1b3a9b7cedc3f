/*
 * Checks how engine settings are read from and written to an IniFile. Decimal settings are stored
 * as scaled integers under fixed keys: 0.70 becomes 70, 0.03 becomes 3000 and 0.95 becomes 950. An
 * empty file reads as the defaults, and those defaults write back as exactly the listed integers.
 * A second test reads scaled values in, checks the keys that are ignored or malformed, and writes
 * the result back into the same file.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/settings/StrovelSettings.h"

using namespace strovel;

namespace {

// Every key the engine writes, with the integer a missing file leads to.
const std::map<std::string, int> kDefaultsAsStored = {
    {"AdaptTime", 1},          {"Threshold", 300},        {"Iterations", 2},
    {"MaxWindow", 30},         {"UseAbsThreshold", 1},    {"AbsThreshold", 3000},
    {"WorkWindow", 200},       {"WorkZone", 8000},        {"LearnCycleNum", 30},
    {"CutPercent", 50},        {"ThrPerc", 500},          {"ThrType", 2},
    {"AbsThr", 5},             {"KorrThr", 70},           {"RemoveIso", 0},
    {"Trend_Window_Msec", 798}, {"Min_T_Tooth", 20},      {"Min_P_Tooth", 0},
    {"CyclesForFastRef", 3},   {"FastKorrThr", 950},      {"ShowDbgWindow", 0},
    {"Quant", 250},            {"BalanseByTwoRanges", 0}, {"ExtrLeft", 80},
    {"ExtrRight", 120},        {"SigmaCount", 300},       {"RaznThr", 1500},
    {"ArtefThr", 1000},        {"Correction", 1},         {"MedianaCorr", 200},
    {"AutomatMode", 3},        {"GomeoMode", 3},          {"CorrNum", 2},
    {"SmoothingMode", 0},      {"EvristicSmoothOtstup", 30}, {"EvristicSmoothWnd", 60},
    {"AutoSearchForSmoothPoints", 1}, {"EvristicSmoothIterations", 2}};

}  // namespace

// An empty IniFile stands for a missing file: every value comes from the reader's defaults, and
// writing them out must give exactly the table above.
TEST(EngineSettings, MissingFileGivesDefaultsThatWriteBackUnchanged) {
    const platform::IniFile empty;
    const TEngineSettings s = readEngineSettings(empty);
    EXPECT_DOUBLE_EQ(s.preprocessing.thresholdPercent, 3.0);
    EXPECT_DOUBLE_EQ(s.preprocessing.absThresholdMv, 0.03);
    EXPECT_DOUBLE_EQ(s.preprocessing.workWindowSec, 2.0);
    EXPECT_DOUBLE_EQ(s.selection.korrThr, 0.70);
    EXPECT_DOUBLE_EQ(s.selection.fastKorrThr, 0.95);
    EXPECT_DOUBLE_EQ(s.marking.minTToothMv, 0.020);
    EXPECT_DOUBLE_EQ(s.preprocessing.heuristicWindowSec, 0.060);

    platform::IniFile out;
    writeEngineSettings(out, s);
    const auto keys = out.keys(kSettingsSection);
    // Comparing the count as well as each entry means the writer may add no key beyond the table.
    EXPECT_EQ(keys.size(), kDefaultsAsStored.size());
    for (const auto& [key, stored] : kDefaultsAsStored)
        EXPECT_EQ(out.value(kSettingsSection, key), std::to_string(stored)) << key;
}

// The scales differ by key: KorrThr 85 reads as 0.85 (per hundred), FastKorrThr 905 as 0.905 (per
// thousand), AbsThreshold 4500 as 0.045 (per hundred thousand). ThrType and BalanseByTwoRanges are
// ignored on reading, so 1 comes back out as 2 and 0. The text "abc" for WorkZone falls back to
// its default.
TEST(EngineSettings, ScaledValuesRoundTripAndTwoKeysAreNotRead) {
    platform::IniFile in;
    in.loadFromText(
        "[Settings]\nKorrThr=85\nFastKorrThr=905\nAbsThreshold=4500\nThrType=1\nBalanseByTwoRanges=1\n"
        "SmoothingMode=1\nWorkZone=abc\nRemoveIsoCB=1\n");
    const TEngineSettings s = readEngineSettings(in);
    EXPECT_DOUBLE_EQ(s.selection.korrThr, 0.85);
    EXPECT_DOUBLE_EQ(s.preprocessing.absThresholdMv, 0.045);
    EXPECT_DOUBLE_EQ(s.preprocessing.workZonePercent, 80.0);  // malformed: default
    EXPECT_EQ(s.preprocessing.smoothingMode, TSmoothingMode::Heuristic);
    EXPECT_FALSE(s.rhythm.twoBands) << "balance always starts with three bands";

    // Writing into the same IniFile replaces the keys the writer knows and keeps the others, so
    // RemoveIsoCB stays as it was read.
    writeEngineSettings(in, s);
    EXPECT_EQ(in.value(kSettingsSection, "KorrThr"), "85");
    EXPECT_EQ(in.value(kSettingsSection, "FastKorrThr"), "905");
    EXPECT_EQ(in.value(kSettingsSection, "AbsThreshold"), "4500");
    EXPECT_EQ(in.value(kSettingsSection, "ThrType"), "2");
    EXPECT_EQ(in.value(kSettingsSection, "BalanseByTwoRanges"), "0");
    EXPECT_EQ(in.value(kSettingsSection, "RemoveIsoCB"), "1") << "the debug window's key is kept";
}
