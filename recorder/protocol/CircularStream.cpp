/*
 * Copies blocks into and out of a fixed ring, putting each byte at its absolute position modulo
 * the capacity; Write appends at fSize and advances it, and Read re-reads any position still held.
 */
#include "recorder/protocol/CircularStream.h"

#include <algorithm>

namespace kelvor {

void TcvCircularStreamEx::Write(const std::uint8_t* data, std::size_t count) {
    if (count > fBuf.size()) throw std::runtime_error("TCircularStream Error Count > fCapacity");
    // With capacity 8, fSize 6 and count 5, at is 6: the first pass copies 2 bytes to slots 6 and
    // 7, the second copies 3 to slots 0 to 2, and fSize becomes 11.
    std::size_t at = std::size_t(fSize % fBuf.size());
    std::size_t done = 0;
    while (done < count) {
        const std::size_t n = std::min(count - done, fBuf.size() - at);
        std::copy_n(data + done, n, fBuf.begin() + std::ptrdiff_t(at));
        done += n;
        at = 0;
    }
    fSize += count;
}

void TcvCircularStreamEx::Read(std::uint64_t position, std::uint8_t* out, std::size_t count) const {
    if (fSize - position > fBuf.size()) throw std::runtime_error("TCircularStream Error (fSize - fPosition) > fCapacity");
    std::size_t at = std::size_t(position % fBuf.size());
    std::size_t done = 0;
    while (done < count) {
        const std::size_t n = std::min(count - done, fBuf.size() - at);
        std::copy_n(fBuf.begin() + std::ptrdiff_t(at), n, out + done);
        done += n;
        at = 0;
    }
}

}  // namespace kelvor
