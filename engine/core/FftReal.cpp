/*
 * Runs one FFTW real-to-complex transform per call and expands FFTW's n/2 + 1 bins into the full
 * interleaved n-bin spectrum. The buffers and the plan are owned by unique_ptrs with FFTW
 * deleters, so they are released on every exit, including the thrown ones.
 */
#include "engine/core/FftReal.h"

#include <fftw3.h>

#include <algorithm>
#include <memory>
#include <new>

namespace strovel {

namespace {

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
struct PlanFree {
    void operator()(fftw_plan_s* p) const { fftw_destroy_plan(p); }
};

}  // namespace

void fftReleaseCaches() { fftw_cleanup(); }

void fftForward(std::span<const double> in, std::vector<double>& out) {
    const std::size_t n = in.size();
    out.assign(2 * n, 0.0);
    if (n == 0) return;
    // For example, n = 8 gives 5 bins, indices 0 to 4.
    const std::size_t half = n / 2 + 1;
    std::unique_ptr<double, FftwFree> buf(static_cast<double*>(fftw_malloc(sizeof(double) * n)));
    std::unique_ptr<fftw_complex, FftwFree> bins(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * half)));
    // A failed FFTW allocation is reported as std::bad_alloc.
    if (!buf || !bins) throw std::bad_alloc();
    // The plan is made before the input is copied in: planning may use the arrays.
    std::unique_ptr<fftw_plan_s, PlanFree> plan(
        fftw_plan_dft_r2c_1d(static_cast<int>(n), buf.get(), bins.get(), FFTW_ESTIMATE));
    if (!plan) throw std::bad_alloc();
    std::copy(in.begin(), in.end(), buf.get());
    fftw_execute(plan.get());
    for (std::size_t k = 0; k < half; ++k) {
        out[2 * k] = bins.get()[k][0];
        out[2 * k + 1] = bins.get()[k][1];
    }
    // The upper bins mirror the lower ones conjugated; for n = 8, bin 5 takes bin 3 with its
    // imaginary part negated.
    for (std::size_t k = half; k < n; ++k) {
        out[2 * k] = out[2 * (n - k)];
        out[2 * k + 1] = -out[2 * (n - k) + 1];
    }
}

}  // namespace strovel
