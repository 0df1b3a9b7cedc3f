#pragma once
// Smoothing routines of the processed signal. They report failures by a code text
// that the caller may ignore, leaving the target as described per routine.
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace strovel {

// Variable-window mean: each value is replaced by the mean of the widest window
// (up to maxWindow) around it from which it deviates by no more than `threshold`;
// windows then grow by at most one from right to left. Returns "" or
// "stInvalidMaxWin" (out is then all zeros).
std::string variableWindowPass(std::span<const double> in, int maxWindow, double threshold,
                               std::vector<double>& out);

// Centred moving average of width w (odd; an even w uses w - 1), windows shrinking
// symmetrically at both ends. Returns "" or "Invalid parameter" (target untouched).
std::string centredMovingAverage(std::span<const double> in, int w, std::span<double> out);

// Looks between two R peaks for the flat stretch after the first QRS and before the
// next one; returns (first, last), or (-1, -1) when none is found.
std::pair<int, int> findSmoothZone(std::span<const double> x, int previousR, int currentR);

}  // namespace strovel
