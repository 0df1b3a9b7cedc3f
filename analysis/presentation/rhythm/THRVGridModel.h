#pragma once
// Contents of the two HRV grids, without widgets: the parameter grid (name, value)
// and the conclusion grid (bold coloured headers, indented lines). Colours are engine
// colour values: 0xBBGGRR, or a system colour with the high bit set (0x80000008 is
// the window text).
#include <QString>

#include <cstdint>
#include <vector>

#include "engine/records/Records.h"

namespace tessaryn::charts {

inline constexpr std::uint32_t kSysWindow = 0x80000005;
inline constexpr std::uint32_t kSysWindowText = 0x80000008;
inline constexpr std::uint32_t kSysButtonFace = 0x8000000F;

struct THRVCell {
    QString text;
    bool bold = false;
    std::uint32_t colour = kSysWindowText;
};

struct THRVGrid {
    int columns = 1;
    std::uint32_t background = kSysWindow;
    std::vector<std::vector<THRVCell>> rows;
};

// Trailing spaces after a name or value keep the auto-sized column clear of its neighbour.
inline constexpr const char* kCellPad = "    ";

// A number with at most 4 significant digits, half away from zero, no trailing zeros;
// the exponent form ("1.235E5", "1E-6") once the integer part has more than 4 digits or
// the magnitude is below 0.00001. The decimal separator is always '.'.
QString formatGeneral4(double value);

// One empty row, then per parameter: name (bold) and value, in the parameter's colour
// on the button face.
THRVGrid hrvParamGrid(const strovel::TRitmStruc& rhythm);
// One empty row, then per conclusion its header (bold, in its colour) and its lines,
// each indented by one space, in window text.
THRVGrid hrvConclusionGrid(const strovel::TRitmStruc& rhythm);

}  // namespace tessaryn::charts
