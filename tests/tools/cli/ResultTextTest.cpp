// The plain-text results of analyse and hrv, from hand-filled engine records.
#include "tools/cli/ResultText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

using namespace strovel;

namespace {

// A rhythm record as the engine fills it, with LF/HF marked not meaningful (-1).
TRitmStruc rhythmWithoutBalance(bool english) {
    TRitmStruc r;
    // There is one entry per THrvParam, indexed by the enum value, so a parameter is found by its
    // enum.
    r.Params = TDynArr<TParamStruc>(hpCount);
    for (int p = 0; p < hpCount; ++p) {
        r.Params[p].Name = hrvParamName(static_cast<THrvParam>(p), english);
        // Every value starts at 1.0, so only the three set below stand out in the output.
        r.Params[p].Value = 1.0;
    }
    r.Params[hpSDNN].Value = 41.0;
    r.Params[hpRMSSD].Value = 33.25;
    // The engine marks an LF/HF that is not meaningful with -1. The printer must show it as
    // absent.
    r.Params[hpLFHF].Value = -1.0;
    r.Diagnoses = TDynArr<TDiagnStruc>(3);
    // There are three conclusions, one for each TConclusionKind from 0 to 2. Each carries the
    // value 3, which prints as "[3]".
    for (int k = 0; k < 3; ++k) r.Diagnoses[k] = conclusion(static_cast<TConclusionKind>(k), 3, english);
    return r;
}

// Captures what printAnalysisResults writes as a string. A tKind of std::nullopt means no T wave
// kind is given.
std::string print(const TAddParameters& add, std::optional<int> tKind, const TRitmStruc& r, bool english) {
    std::ostringstream out;
    cli::printAnalysisResults(out, {&add, tKind}, r, english);
    return out.str();
}

}  // namespace

// Every value the engine left out (a null cycle value, a non-finite one, LF/HF
// of -1) reads as absent; the rest in their units, one value column.
TEST(ResultText, AbsentValuesReadAsAbsentAndTheRestInTheirUnits) {
    TAddParameters add;
    // Cycle values are stored in seconds and printed in milliseconds: 0.152 prints as 152 and 0.38
    // as 380.
    add.Values[apPQInterval] = 0.152;
    add.Values[apQTInterval] = 0.38;
    add.Values[apQTCorrected] = std::numeric_limits<double>::quiet_NaN();
    add.Values[apSTOffset] = -0.07;
    // QRS left null.
    EXPECT_EQ(print(add, tkNegative, rhythmWithoutBalance(true), true),
              "\n"
              "Averaged cycle:\n"
              "  PQ, ms                         152\n"
              "  QRS, ms                        n/a\n"
              "  QT, ms                         380\n"
              "  QTc, ms                        n/a\n"
              "  ST offset, mV                  -0.07\n"
              "  T wave                         negative\n"
              "Rhythm:\n"
              "  SDNN, ms                       41\n"
              "  RMSSD, ms                      33.2\n"  // 33.25, a tie, to even
              "  LF/HF                          n/a\n"
              "Conclusions:\n"
              "  Pulse:                         Normal. (Normocardia) [3]\n"
              "  Rythm variability:             Normal. [3]\n"
              "  Vegetative nervous system:     In balance. (Vegetative homeostasis is saved) [3]\n");

    // A default TAddParameters and no T kind make every cycle value and the T wave absent. Here
    // they read as "нет данных" in the Russian texts.
    const std::string russian = print(TAddParameters{}, std::nullopt, rhythmWithoutBalance(false), false);
    for (const char* line : {"  PQ, мс                         нет данных\n", "  Зубец T                        нет данных\n",
                             "  LF/HF                          нет данных\n", "  SDNN, мс.                      41\n",
                             "  Вегетативная нервная система:  В норме. (Вегетативный гомеостаз сохранён) [3]\n"})
        EXPECT_NE(russian.find(line), std::string::npos) << line << russian;
}

TEST(ResultText, SharesAndRhythmValuesBelowZeroAreAbsent) {
    // Both -1 and NaN read as absent. A real share keeps two decimals: 12.5 prints as "12.50".
    EXPECT_EQ(cli::shareText(-1.0, true), "n/a");
    EXPECT_EQ(cli::shareText(-1.0, false), "нет данных");
    EXPECT_EQ(cli::shareText(std::nan(""), true), "n/a");
    EXPECT_EQ(cli::shareText(0.0, true), "0.00");
    EXPECT_EQ(cli::shareText(12.5, true), "12.50");

    // A default record has no Params at all, so looking up SDNN yields nullopt.
    const TRitmStruc empty;
    EXPECT_EQ(cli::rhythmValue(empty, hpSDNN), std::nullopt);
    const TRitmStruc r = rhythmWithoutBalance(true);
    // An LF/HF of -1 is absent, while SDNN comes back as the 41 stored in it.
    EXPECT_EQ(cli::rhythmValue(r, hpLFHF), std::nullopt);
    EXPECT_EQ(cli::rhythmValue(r, hpSDNN), 41.0);
}
