#pragma once
// Integer samples at absolute stream positions, of which only the newest
// `capacity` are kept.
#include <cstdint>
#include <span>
#include <vector>

namespace kelvor {

class TCircularBuf {
public:
    explicit TCircularBuf(std::int64_t capacity, std::int32_t outOfSignal = 0x7FFF);

    std::int64_t Capacity() const { return fCapacity; }
    // Highest written position + 1.
    std::int64_t Length() const { return fLength; }
    // Oldest position still held.
    std::int64_t Oldest() const { return fLength > fCapacity ? fLength - fCapacity : 0; }
    void Clear();

    // Writes at `position`; a negative position appends. Positions skipped between the
    // old end and `position` read as out of signal.
    void Write(std::int64_t position, std::span<const std::int32_t> data);
    void Fill(std::int64_t position, std::int64_t count, std::int32_t value);
    // At most `count` values from `position`: one out-of-signal value for each position
    // before the oldest held, then the held samples; fewer when the end is reached.
    std::vector<std::int32_t> Read(std::int64_t position, std::int64_t count) const;

private:
    template <class Source>
    void Put(std::int64_t position, std::int64_t count, Source value);
    std::int32_t& At(std::int64_t position) { return fData[std::size_t(position % fCapacity)]; }

    std::int64_t fCapacity;
    std::int32_t fOutOfSignal;
    std::vector<std::int32_t> fData;  // allocated on the first write
    std::int64_t fLength = 0;
};

}  // namespace kelvor
