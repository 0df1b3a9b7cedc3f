/*
 * Grades heart rate, rhythm variability and vegetative balance into levels 1 to 5, and turns a
 * level into a titled, coloured conclusion in Russian or English. Variability and vegetative
 * levels come either from fixed threshold rules (rmTable) or from three memberships in [0, 1],
 * combined as the mode says and mapped to a level. The conclusion texts are indexed by kind and
 * level, and the parameter names follow THrvParam order.
 */
#include "engine/core/RhythmConclusions.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace strovel {

namespace {

// A membership outside [0, 1] is capped; an undefined one (0 / 0) counts as 0.
double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// rmAnd takes the smallest membership and rmOr the largest. Every other mode, rmAverage included,
// takes the mean.
double combine(int mode, double a, double b, double c) {
    if (mode == rmAnd) return std::min({a, b, c});
    if (mode == rmOr) return std::max({a, b, c});
    return (a + b + c) / 3.0;
}

// Maps a combined membership to a level: 0 or less gives 1, up to level2Max gives 2, up to 2/3
// gives 3, below 1 gives 4, and 1 or more gives 5. For example, 0.5 is level 3 with either bound
// passed by the callers.
int fuzzyLevel(double v, double level2Max) {
    if (v <= 0) return 1;
    if (v <= level2Max) return 2;
    if (v <= 2.0 / 3.0) return 3;
    if (v >= 1) return 5;
    return 4;
}

struct Text {
    const char* ru;
    const char* en;
};

struct LevelText {
    Text first;
    Text second;  // empty: a one-line conclusion
};

constexpr Text kTitles[3] = {
    {"Частота пульса:", "Pulse:"},
    {"Вариабельность ритма:", "Rythm variability:"},
    {"Вегетативная нервная система:", "Vegetative nervous system:"},
};

// Rows follow TConclusionKind and columns follow levels 1 to 5, as conclusion indexes them.
constexpr LevelText kLevels[3][5] = {
    {
        {{"Существенно снижена.", "Essentially below norm."}, {"(Выраженная брадикардия)", "(Acute bradycardia)"}},
        {{"Умеренно снижена.", "Below norm."}, {"(Умеренная брадикардия)", "(Moderate bradycardia)"}},
        {{"В норме.", "Normal."}, {"(Нормокардия)", "(Normocardia)"}},
        {{"Умеренно повышена.", "Above norm."}, {"(Умеренная тахикардия)", "(Moderate tachycardia)"}},
        {{"Существенно повышена.", "Essentially above norm."}, {"(Выраженная тахикардия)", "(Acute tachycardia)"}},
    },
    {
        {{"Существенно снижена.", "Essentially below norm."}, {"(Ригидный ритм)", "(Rigid rythm)"}},
        {{"Умеренно снижена.", "Below norm."}, {"", ""}},
        {{"В норме.", "Normal."}, {"", ""}},
        {{"Умеренно повышена.", "Above norm."}, {"", ""}},
        {{"Существенно повышена.", "Essentially above norm."}, {"(Аритмия)", "(arrhythmia)"}},
    },
    {
        {{"Преобладание возбуждающего", "Prevalence of stimulant"},
         {"(симпатического) отдела.", "(sympathetic) centre."}},
        {{"Умеренное преобладание возбуждающего", "Moderate prevalence of stimulant"},
         {"(симпатического) отдела.", "(sympathetic) centre."}},
        {{"В норме.", "In balance."}, {"(Вегетативный гомеостаз сохранён)", "(Vegetative homeostasis is saved)"}},
        {{"Умереннное преобладание тормозящего", "Moderate prevalence of inhibitory"},
         {"(парасимпатического) отдела.", "(parasympathetic) centre."}},
        {{"Преобладание тормозящего", "Prevalence of inhibitory"},
         {"(парасимпатического) отдела.", "(parasympathetic) centre."}},
    },
};

// Sized and ordered by THrvParam, which hrvParamName indexes directly.
constexpr Text kParamNames[hpCount] = {
    {"ЧСС, уд./мин.", "HR, bpm"},   {"NN, мс.", "NN, ms"},       {"SDNN, мс.", "SDNN, ms"},
    {"RMSSD, мс.", "RMSSD, ms"},    {"pNN50, %", "pNN50, %"},    {"CV, %", "CV, %"},
    {"HRV tr.index", "HRV tr.index"}, {"Mo, мс.", "Mo, ms"},     {"AMo, %", "AMo, %"},
    {"MxDMn, мс.", "MxDMn, ms"},    {"Инд. напряжения", "Stress index"},
    {"LFn, %", "LFn, %"},           {"HFn, %", "HFn, %"},        {"LF/HF", "LF/HF"},
};

const char* pick(const Text& t, bool english) { return english ? t.en : t.ru; }

}  // namespace

// Thresholds are in beats per minute, and each bound belongs to the level above it: 50 gives 2, 72
// gives 3, 90 gives 4.
int pulseLevel(double h) {
    if (h < 50) return 1;
    if (h < 60) return 2;
    if (h < 90) return 3;
    if (h < 100) return 4;
    return 5;
}

// The table rules are tried in order. Level 4 is reached only when SD-NN exceeds 0.1 s, the range
// exceeds 0.3 of the mean and CV exceeds 8 %, while the range stays at or below the 0.6 of the
// mean that level 5 needs.
int variabilityLevel(int mode, double sdnn, double range, double mean, double cv) {
    if (mode == rmTable) {
        const double q = range / mean;
        if (sdnn < 0.02 && range < 0.1 && cv < 2) return 1;
        if (sdnn < 0.03 && range < 0.1 && cv < 2) return 2;
        if (sdnn > 0.1 && q > 0.6 && cv > 8) return 5;
        if (sdnn <= 0.1 || q <= 0.3 || cv <= 8) return 3;
        return 4;
    }
    // Each membership rises linearly from 0 to 1: SD-NN over 0.02 to 0.1 s, range over 0.1 s to
    // 0.6 of the mean, and CV over 2 to 8 %. For example, SD-NN 0.06 s gives 0.5. A zero or
    // negative divisor yields infinity or NaN, which clamp01 caps or counts as 0.
    const double u1 = clamp01((sdnn - 0.02) / (0.1 - 0.02));
    const double u2 = clamp01((range - 0.1) / (0.6 * mean - 0.1));
    const double u3 = clamp01((cv - 2.0) / (8.0 - 2.0));
    // Here 0.12 is the upper bound of level 2, against 1/3 for the vegetative grade.
    return fuzzyLevel(combine(mode, u1, u2, u3), 0.12);
}

int vegetativeLevel(int mode, double range, double amo, double si) {
    // Level 1 needs a narrow range, high AMo and a high stress index together. Level 4 is reached
    // only when the range exceeds 0.3 s, AMo is below 30 % and the stress index is below 50,
    // without meeting all three level-5 bounds.
    if (mode == rmTable) {
        if (range < 0.06 && amo > 80 && si > 500) return 1;
        if (range < 0.15 && amo > 50 && si > 200) return 2;
        if (range > 0.5 && amo < 15 && si < 25) return 5;
        if (range <= 0.3 || amo >= 30 || si >= 50) return 3;
        return 4;
    }
    // Memberships grow toward the inhibitory side: a wider range, lower AMo and lower stress
    // index. Range 0.28 s, AMo 47.5 % and stress index 262.5 each give 0.5, which averages to
    // level 3.
    const double w1 = clamp01((range - 0.06) / (0.5 - 0.06));
    const double w2 = clamp01((80.0 - amo) / (80.0 - 15.0));
    const double w3 = clamp01((500.0 - si) / (500.0 - 25.0));
    return fuzzyLevel(combine(mode, w1, w2, w3), 1.0 / 3.0);
}

// The level is clamped to 1..5, so out-of-range levels read as the extremes. kind indexes the
// tables unchecked and must be one of the three kinds. Levels 1 and 5 take kRedColour, and the
// others take kWindowTextColour.
TDiagnStruc conclusion(TConclusionKind kind, int level, bool english) {
    const int l = std::clamp(level, 1, 5);
    const LevelText& t = kLevels[kind][l - 1];
    const std::string second = pick(t.second, english);
    TDiagnStruc d;
    d.Title = pick(kTitles[kind], english);
    d.Lines = TDynArr<std::string>(second.empty() ? 1 : 2);
    d.Lines[0] = pick(t.first, english);
    if (!second.empty()) d.Lines[1] = second;
    d.Colour = (l == 1 || l == 5) ? kRedColour : kWindowTextColour;
    d.Level = l;
    return d;
}

// p indexes kParamNames unchecked, so hpCount itself is not a valid parameter.
const char* hrvParamName(THrvParam p, bool english) { return pick(kParamNames[p], english); }

}  // namespace strovel
