#pragma once
// Bringing cycles of different lengths onto one timeline, and comparing them.
#include <span>
#include <vector>

#include "engine/records/Records.h"

namespace strovel {

// Marks of a comparison template: total length and P, R, T positions (-1: absent).
struct TTemplate {
    int length = 0;
    int p = -1;
    int r = -1;
    int t = -1;
};

// The learning template: R at 399 of 1000, no P and no T.
constexpr TTemplate kLearningTemplate{1000, -1, 399, -1};

// Stretches src linearly onto dst (ends onto ends); fewer than two target positions
// or source values leave dst untouched.
void stretchSegment(std::span<const double> src, std::span<double> dst);

// Cuts cycle `index` of `data` (Processed from its start up to the next cycle's
// start) at its own P, R, T marks and stretches each piece onto the template's.
// `errNotBelow` / `errNoR` are the failure texts of the calling procedure.
void prepareCycle(const TStreamData& data, int index, const TTemplate& tpl, bool removeIso,
                  std::vector<double>& out, const char* errNotBelow, const char* errNoR);

// Pearson correlation with n - 1 divisors. Zero spread in either array gives 0:
// a flat line carries no shape, so it cannot resemble anything.
double correlation(std::span<const double> x, std::span<const double> y);

}  // namespace strovel
