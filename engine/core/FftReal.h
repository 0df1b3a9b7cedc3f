#pragma once
// Forward FFT of a real series, in the form the rhythm spectrum expects: n real
// inputs give all n complex outputs (real and imaginary parts interleaved), the
// upper half filled in by conjugate symmetry. No scaling is applied.
#include <span>
#include <vector>

namespace strovel {

// `out` receives 2 * in.size() doubles.
void fftForward(std::span<const double> in, std::vector<double>& out);

// Frees what FFTW keeps between transforms (its planner's tables). A module calls it
// when it unloads: memory held by a library that goes with it could never be freed.
void fftReleaseCaches();

}  // namespace strovel
