/*
 * Computes the recorder's CRC-32 by feeding the data as 32-bit little-endian words through an
 * MSB-first shift register; empty input returns the start value 0xFFFFFFFF.
 */
#include "recorder/protocol/Crc.h"

namespace kelvor {

namespace {
std::uint32_t feedWord(std::uint32_t crc, std::uint32_t word) {
    crc ^= word;
    for (int i = 0; i < 32; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
    return crc;
}
}  // namespace

std::uint32_t CalcCrc(std::span<const std::uint8_t> data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    std::size_t i = 0;
    for (; i + 4 <= data.size(); i += 4)
        crc = feedWord(crc, std::uint32_t(data[i]) | std::uint32_t(data[i + 1]) << 8 |
                                std::uint32_t(data[i + 2]) << 16 | std::uint32_t(data[i + 3]) << 24);
    // A 6-byte input feeds bytes 0 to 3 as one word, then a tail word data[4] | data[5] << 8.
    if (i < data.size()) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; i + k < data.size(); ++k) word |= std::uint32_t(data[i + k]) << (8 * k);
        crc = feedWord(crc, word);
    }
    return crc;
}

}  // namespace kelvor
