/*
 * Implements a fixed-capacity ring addressed by absolute stream position, where position p lives
 * in slot p % capacity. Put does every write for Write and Fill, advancing the length and marking
 * skipped positions out of signal. Read maps a position range back onto the ring.
 */
#include "recorder/data/CircularBuf.h"

#include <algorithm>

namespace kelvor {

TCircularBuf::TCircularBuf(std::int64_t capacity, std::int32_t outOfSignal)
    : fCapacity(std::max<std::int64_t>(1, capacity)), fOutOfSignal(outOfSignal)
{
}

void TCircularBuf::Clear()
{
    fLength = 0;
}

template <class Source>
void TCircularBuf::Put(std::int64_t position, std::int64_t count, Source value)
{
    if (count <= 0)
        return;
    if (position < 0)
        position = fLength;
    if (fData.empty())
        fData.assign(std::size_t(fCapacity), fOutOfSignal);
    const std::int64_t end = position + count;
    const std::int64_t newLength = std::max(fLength, end);
    // keepFrom is the oldest position held after this write; earlier positions are neither padded
    // nor written, since their slots now belong to newer data. Example: capacity 10, length 8,
    // writing 5 values at 12 gives length 17 and keepFrom 7, so positions 8 to 11 become out of
    // signal.
    const std::int64_t keepFrom = newLength > fCapacity ? newLength - fCapacity : 0;
    // A hole between the old end and the new data holds no signal.
    for (std::int64_t p = std::max(fLength, keepFrom); p < position; ++p)
        At(p) = fOutOfSignal;
    for (std::int64_t p = std::max(position, keepFrom); p < end; ++p)
        At(p) = value(p - position);
    fLength = newLength;
}

void TCircularBuf::Write(std::int64_t position, std::span<const std::int32_t> data)
{
    Put(position, std::int64_t(data.size()), [&](std::int64_t i) { return data[std::size_t(i)]; });
}

void TCircularBuf::Fill(std::int64_t position, std::int64_t count, std::int32_t value)
{
    Put(position, count, [value](std::int64_t) { return value; });
}

std::vector<std::int32_t> TCircularBuf::Read(std::int64_t position, std::int64_t count) const
{
    std::vector<std::int32_t> out;
    if (count <= 0)
        return out;
    const std::int64_t oldest = Oldest();
    if (position < oldest) {
        // The padding keeps the result aligned with the positions asked for.
        const std::int64_t pad = std::min(oldest - position, count);
        out.assign(std::size_t(pad), fOutOfSignal);
        position = oldest;
        count -= pad;
    }
    const std::int64_t n = std::min(count, std::max<std::int64_t>(0, fLength - position));
    if (n <= 0)
        return out;
    // At most two runs of the ring: the viewer reads a screen of every lead many times a second.
    const std::size_t first = std::size_t(position % fCapacity);
    // Example: capacity 10, position 17, five values: the first run takes slots 7 to 9, and the
    // second run takes slots 0 and 1.
    const std::size_t head = std::min(std::size_t(n), std::size_t(fCapacity) - first);
    out.reserve(out.size() + std::size_t(n));
    out.insert(out.end(), fData.begin() + std::ptrdiff_t(first), fData.begin() + std::ptrdiff_t(first + head));
    out.insert(out.end(), fData.begin(), fData.begin() + std::ptrdiff_t(std::size_t(n) - head));
    return out;
}

}  // namespace kelvor
