#pragma once
// Sampling rates the readers accept. Below 50 Hz a QRS complex spans a sample or
// two; above 20 kHz no ECG recorder samples. Outside that range a header is
// damaged, and trusting it would ask the resampler and the engine for absurd
// buffers.
namespace ecgio {

inline constexpr double kMinSampleRateHz = 50.0;
inline constexpr double kMaxSampleRateHz = 20000.0;

// False for NaN as well.
inline bool isEcgSampleRate(double hz)
{
    return hz >= kMinSampleRateHz && hz <= kMaxSampleRateHz;
}

}  // namespace ecgio
