/*
 * Converts a single-channel signal between sampling rates with one soxr call. The output is then
 * forced to exactly the length the rate ratio predicts, so callers can index it by j / outRateHz.
 */
#include "tools/ecgio/Resample.h"

#include <soxr.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace ecgio {

std::vector<double> resample(std::span<const double> in, double inRateHz, double outRateHz)
{
    if (!(std::isfinite(inRateHz) && inRateHz > 0.0 && std::isfinite(outRateHz) && outRateHz > 0.0))
        throw std::invalid_argument("resample: rates must be positive and finite");
    if (inRateHz == outRateHz || in.empty())
        return {in.begin(), in.end()};

    // E.g. 3600 samples at 360 Hz taken to 250 Hz gives llround(3600 * 250 / 360) = 2500.
    const auto outLength = static_cast<std::size_t>(
        std::llround(static_cast<double>(in.size()) * outRateHz / inRateHz));
    std::vector<double> out(outLength);
    if (outLength == 0)
        return out;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t outDone = 0;
    // The one-shot call flushes the filter and removes its delay, so the output
    // starts at the same instant as the input.
    const soxr_error_t error = soxr_oneshot(inRateHz, outRateHz, 1, in.data(), in.size(), nullptr,
                                            out.data(), outLength, &outDone, &io, &quality, nullptr);
    if (error)
        throw std::runtime_error(std::string("resample: ") + error);
    out.resize(outDone);
    // If soxr delivered fewer samples than predicted, the tail is filled with the last delivered
    // value, or zero when none came, so the length stays fixed.
    out.resize(outLength, outDone > 0 ? out[outDone - 1] : 0.0);
    return out;
}

}  // namespace ecgio
