#pragma once
// Rate conversion of whole signals, e.g. reference records (360 Hz, 250 Hz) to
// the rate the analysis runs at.
#include <span>
#include <vector>

namespace ecgio {

// Band-limited, linear-phase resampling whose output stays time-aligned with the
// input: output sample j lies at time j / outRateHz. The output holds
// round(n * outRateHz / inRateHz) samples; equal rates give a copy.
// Throws std::invalid_argument for rates that are not positive and finite.
std::vector<double> resample(std::span<const double> in, double inRateHz, double outRateHz);

}  // namespace ecgio
