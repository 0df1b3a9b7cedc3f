/*
 * Builds the bytes the save command writes for one filter. Filters 1-3 take one sample buffer,
 * drop the leading transient, convert it to mV and pass it to writeTsr as a double-sample .tsr
 * image. Filter 4 writes only R-R intervals.
 */
#include "analysis/core/files/SignalFileImage.h"

#include <bit>
#include <cmath>

namespace tessaryn {

std::vector<std::uint8_t> writeRrIntervals(std::span<const std::int32_t> rPositions, double samplePeriodSec)
{
    std::vector<std::uint8_t> out;
    if (rPositions.size() < 2)
        return out;
    out.reserve((rPositions.size() - 1) * 8);
    for (std::size_t i = 1; i < rPositions.size(); ++i) {
        // The two positions are widened to 64 bits before subtracting, so int32 positions far
        // apart cannot overflow. Positions 100 and 600 at 0.002 s give 500 samples, which is 1.0
        // s.
        const auto samples = static_cast<std::int64_t>(rPositions[i]) - rPositions[i - 1];
        const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(samples) * samplePeriodSec);
        // Each interval's IEEE bits go out low byte first, eight bytes per interval, with no
        // header before them.
        for (int b = 0; b < 8; ++b)
            out.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
    }
    return out;
}

std::vector<std::uint8_t> buildFileImage(TSaveFilter filter, const TSignalImageSource& s)
{
    const double period = s.header.samplePeriodSec;
    if (!std::isfinite(period) || period <= 0.0)
        return {};
    if (filter == TSaveFilter::sfRrIntervals)
        return writeRrIntervals(s.rPositions, period);

    std::span<const double> from;
    double factor = 1.0;
    switch (filter) {
    case TSaveFilter::sfTsr: from = s.raw; factor = s.scaleMvPerUnit; break;
    case TSaveFilter::sfFiltered: from = s.filtered; factor = s.scaleMvPerUnit; break;
    case TSaveFilter::sfSmoothed: from = s.processed; break;  // already mV
    default: return {};
    }
    // The transient is not saved; a negative or NaN one saves from the first sample.
    const double first = std::nearbyint(s.transientSec / period);
    // An empty source, or a transient that reaches its end, gives an empty image.
    if (!(first < static_cast<double>(from.size())))
        return {};
    const auto skip = first > 0.0 ? static_cast<std::size_t>(first) : std::size_t{0};
    std::vector<double> mV(from.begin() + static_cast<std::ptrdiff_t>(skip), from.end());
    if (factor != 1.0)
        for (double& v : mV)
            v *= factor;

    TsrHeader h = s.header;
    h.sampleType = TsrSampleType::Double;
    h.scaleMvPerUnit = 1.0;
    h.offsetMv = 0.0;
    auto image = writeTsr(h, mV);
    return image.ok() ? std::move(*image.value) : std::vector<std::uint8_t>{};
}

}  // namespace tessaryn
