#pragma once
// Forward FFT of a real series, in the form the rhythm spectrum expects: n real
// inputs give all n complex outputs (real and imaginary parts interleaved), the
// upper half filled in by conjugate symmetry. No scaling is applied.
#include <span>
#include <vector>

namespace strovel {

// `out` receives 2 * in.size() doubles.
void fftForward(std::span<const double> in, std::vector<double>& out);

}  // namespace strovel
