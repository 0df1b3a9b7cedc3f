#pragma once
// Frequency domain of the rhythmogram: the NN intervals resampled on an even grid,
// their power spectrum refined tenfold, the bands and the balance of powers.
#include <array>
#include <span>

#include "engine/records/DynArr.h"

namespace strovel {

enum TBand : int { bdVlfStart = 0, bdLfStart = 1, bdHfStart = 2, bdHfEnd = 3 };

// A share that cannot be given: VLF in two-band mode, and every share of a
// spectrum that does not resolve its bands or of a series without variability.
inline constexpr double kAbsentShare = -1.0;

struct TRhythmSpectrum {
    TDynArrDbl nodeX;         // beat times and one extra grid point, ms (n + 1)
    TDynArrDbl nodeY;         // the intervals and the last one repeated, ms (n + 1)
    TDynArrDbl interpolated;  // on the grid of `quantMs`, mean removed
    double interpolatedMean = 0.0;  // ms, what was removed
    TDynArrDbl spectrum;      // refined power, one value per bin of `binWidthHz`
    double binWidthHz = 0.0;
    std::array<int, 4> bands{};  // TBand order: bins of 0.015, 0.04, 0.15, 0.4 Hz
    double powerAxisMax = 0.0;   // largest power from the LF start on
    std::array<double, 3> shares{};  // VLF, LF, HF percent; kAbsentShare when absent (above)
};

// `timesMs[i]` is when interval i begins; at least two intervals, increasing times.
TRhythmSpectrum rhythmSpectrum(std::span<const double> timesMs, std::span<const double> intervalsMs, int quantMs,
                               bool twoBands);

}  // namespace strovel
