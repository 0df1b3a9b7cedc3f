#pragma once
// Plain-text results for a reader: the averaged cycle's intervals, the rhythm
// figures and the graded conclusions, aligned, with units, in the engine's
// language. A value the engine did not compute is printed as absent, never as a
// number.
#include <optional>
#include <ostream>
#include <string>

#include "engine/core/RhythmConclusions.h"
#include "engine/records/Records.h"

namespace cli {

// "нет данных" or "n/a".
const char* absentText(bool english);

// `text` followed by blanks up to `width` characters (UTF-8 counted by
// characters), at least one.
std::string padded(const std::string& text, std::size_t width);

// The rhythm parameter when the record has it: absent when the record is empty,
// and for negative or non-finite values, which mark a figure that is not
// meaningful (LF/HF of a spectrum without power); no HRV figure is below zero.
std::optional<double> rhythmValue(const strovel::TRitmStruc& r, strovel::THrvParam p);

// A share of the balance of powers, %; negative marks a band that is not
// meaningful.
std::string shareText(double share, bool english);

// `value` with `decimals`, or the absent text.
std::string valueText(std::optional<double> value, int decimals, bool english);

struct CycleResults {
    const strovel::TAddParameters* parameters = nullptr;
    std::optional<int> tKind;  // of the averaged cycle; none without one
};

// The sections "averaged cycle", "rhythm" and "conclusions".
void printAnalysisResults(std::ostream& out, const CycleResults& cycle, const strovel::TRitmStruc& rhythm,
                          bool english);

}  // namespace cli
