#pragma once
// When the engine's T-wave mode rules out the T-symmetry analysis. Shared by the shape
// charts and the conclusions.
#include <cstdint>

namespace tessaryn::charts {

// Mode: 0 positive T, 1 negative T, 2 no T wave found (shown as a flat T).
// negativeTFlag: the engine analyses a negative T wave as well.
constexpr bool symmetryAnalysisImpossible(bool negativeTFlag, std::uint8_t mode) {
    return negativeTFlag ? mode == 2 : mode != 0;
}

}  // namespace tessaryn::charts
