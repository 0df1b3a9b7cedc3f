#pragma once
// Column widths of the dialog's grids for a client width in pixels.
#include <array>

namespace tessaryn::kart {

// Personal number, sex and birth date keep their widths (at least 70, 30, 70 or what
// their captions need); the other five share the rest and the last takes the remainder,
// but never less than `commentMin` (its caption) while the others can give way.
std::array<int, 8> patientColumnWidths(int clientWidth, int tabNumMin = 70, int sexMin = 30, int birthMin = 70,
                                       int commentMin = 0);
// The first four share (width - 15) / 5, the comment takes the rest, the mark is 15.
// A start column narrower than `startMin` (its text) or a mark narrower than
// `markMin` grows, and the three titles and the comment share what is left.
std::array<int, 6> measurementColumnWidths(int clientWidth, int startMin = 0, int markMin = 0);

}  // namespace tessaryn::kart
