// Grading of heart rate, rhythm variability and vegetative balance, and their texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/RhythmConclusions.h"

using namespace strovel;

TEST(RhythmConclusions, PulseBoundsAreInclusiveFromBelow) {
    const std::vector<std::pair<double, int>> cases{{49.99, 1}, {50, 2},  {59.99, 2}, {60, 3},
                                                    {89.99, 3}, {90, 4},  {99.99, 4}, {100, 5}};
    for (const auto& [hr, level] : cases) EXPECT_EQ(pulseLevel(hr), level) << hr;
}

struct RuleCase {
    int mode;
    double a, b, c;  // the rule's three inputs
    int level;
};

// Variability inputs SDNN (s), MxDMn (s), CV (%) with a mean interval of 0.8 s:
// membership u maps to SDNN 0.02 + 0.08 u, MxDMn 0.1 + 0.38 u, CV 2 + 6 u.
TEST(RhythmConclusions, VariabilityByEachRule) {
    auto all = [](int mode, double u, int level) {
        return RuleCase{mode, 0.02 + 0.08 * u, 0.1 + 0.38 * u, 2 + 6 * u, level};
    };
    const std::vector<RuleCase> cases{
        all(rmAverage, -0.5, 1), all(rmAverage, 0.1, 2), all(rmAverage, 0.5, 3), all(rmAverage, 0.8, 4),
        all(rmAverage, 1.5, 5),
        // u = 0, 0.5, 1: AND takes the least, OR the largest, average the middle.
        {rmAnd, 0.02, 0.29, 8, 1}, {rmOr, 0.02, 0.29, 8, 5}, {rmAverage, 0.02, 0.29, 8, 3},
        // The table: rigid, reduced, arrhythmia, normal (SDNN <= 0.1), above norm.
        {rmTable, 0.015, 0.05, 1.5, 1}, {rmTable, 0.025, 0.05, 1.5, 2}, {rmTable, 0.12, 0.5, 9, 5},
        {rmTable, 0.05, 0.3, 9, 3}, {rmTable, 0.12, 0.3, 9, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(variabilityLevel(c.mode, c.a, c.b, 0.8, c.c), c.level)
            << "mode " << c.mode << ": " << c.a << ", " << c.b << ", " << c.c;
}

// Vegetative inputs MxDMn (s), AMo (%), stress index: membership w maps to
// MxDMn 0.06 + 0.44 w, AMo 80 - 65 w, SI 500 - 475 w.
TEST(RhythmConclusions, VegetativeBalanceByEachRule) {
    auto all = [](int mode, double w, int level) {
        return RuleCase{mode, 0.06 + 0.44 * w, 80 - 65 * w, 500 - 475 * w, level};
    };
    const std::vector<RuleCase> cases{
        all(rmAverage, 0, 1), all(rmAverage, 0.2, 2), all(rmAverage, 0.5, 3), all(rmAverage, 0.8, 4),
        all(rmAverage, 1, 5),
        {rmAnd, 0.06, 15, 262.5, 1}, {rmOr, 0.06, 15, 262.5, 5}, {rmAverage, 0.06, 15, 262.5, 3},
        {rmTable, 0.05, 85, 600, 1}, {rmTable, 0.1, 60, 300, 2}, {rmTable, 0.6, 10, 20, 5},
        {rmTable, 0.2, 20, 40, 3}, {rmTable, 0.4, 20, 40, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vegetativeLevel(c.mode, c.a, c.b, c.c), c.level)
            << "mode " << c.mode << ": " << c.a << ", " << c.b << ", " << c.c;
}

struct TextCase {
    TConclusionKind kind;
    int level;
    bool english;
    std::string title;
    std::vector<std::string> lines;
    std::int32_t colour;
};

TEST(RhythmConclusions, TitlesLinesAndColours) {
    const std::vector<TextCase> cases{
        {ckPulse, 3, false, "Частота пульса:", {"В норме.", "(Нормокардия)"}, kWindowTextColour},
        {ckPulse, 1, true, "Pulse:", {"Essentially below norm.", "(Acute bradycardia)"}, kRedColour},
        {ckVariability, 2, false, "Вариабельность ритма:", {"Умеренно снижена."}, kWindowTextColour},
        {ckVariability, 5, true, "Rythm variability:", {"Essentially above norm.", "(arrhythmia)"}, kRedColour},
        {ckVegetative, 4, false, "Вегетативная нервная система:",
         {"Умереннное преобладание тормозящего", "(парасимпатического) отдела."}, kWindowTextColour},
        {ckVegetative, 3, true, "Vegetative nervous system:", {"In balance.", "(Vegetative homeostasis is saved)"},
         kWindowTextColour},
        {ckVegetative, 5, false, "Вегетативная нервная система:",
         {"Преобладание тормозящего", "(парасимпатического) отдела."}, kRedColour},
    };
    for (const auto& c : cases) {
        const TDiagnStruc d = conclusion(c.kind, c.level, c.english);
        EXPECT_EQ(d.Title, c.title);
        EXPECT_EQ(d.Level, c.level);
        EXPECT_EQ(d.Colour, c.colour) << c.title << c.level;
        ASSERT_EQ(d.Lines.size(), c.lines.size()) << c.title << c.level;
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(d.Lines[i], c.lines[i]);
    }
}
