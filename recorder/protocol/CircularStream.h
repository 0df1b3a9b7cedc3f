#pragma once
// Receive ring of the communicator: keeps the newest `capacity` bytes, addressed by
// absolute 64-bit byte counts, so a reader can step back to re-scan for a header.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kelvor {

class TcvCircularStreamEx {
public:
    explicit TcvCircularStreamEx(std::size_t capacity) : fBuf(capacity) {}
    std::size_t Capacity() const { return fBuf.size(); }
    std::uint64_t Size() const { return fSize; }  // bytes ever written
    // Oldest absolute position still held.
    std::uint64_t Oldest() const { return fSize > fBuf.size() ? fSize - fBuf.size() : 0; }
    // Throws "TCircularStream Error Count > fCapacity" for a block larger than the ring.
    void Write(const std::uint8_t* data, std::size_t count);
    // Throws "TCircularStream Error (fSize - fPosition) > fCapacity" when `position`
    // has already been overwritten.
    void Read(std::uint64_t position, std::uint8_t* out, std::size_t count) const;

private:
    std::vector<std::uint8_t> fBuf;
    std::uint64_t fSize = 0;
};

}  // namespace kelvor
