/*
 * Builds outbound packets and recovers payloads from an inbound byte stream. FramePacket writes
 * the seven-byte header, copies the payload and appends a little-endian CRC-32 over everything
 * before it. TPacketScanner keeps one growing buffer: Feed only appends. Each Next call drops
 * bytes up to a plausible header, waits for the full length, then checks the CRC and removes the
 * packet. Callers feed whatever arrives and call Next until it returns nothing.
 */
#include "recorder/protocol/Packet.h"

#include "recorder/protocol/Crc.h"

namespace kelvor {

// Sums at most bytes 0..5 modulo 256, leaving out byte 6 where the result goes; e.g. 10 01 0E 00
// 07 2A gives 0x50.
std::uint8_t HeaderChecksum(std::span<const std::uint8_t> header) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < 6 && i < header.size(); ++i) sum += header[i];
    return std::uint8_t(sum & 0xFF);
}

std::optional<std::vector<std::uint8_t>> FramePacket(std::span<const std::uint8_t> payload,
                                                     std::uint8_t classMode) {
    const std::size_t total = payload.size() + cPacketOverhead;
    // The length field is 16 bits; a 3-byte command payload makes total 14, written as 0E 00.
    if (total > 0xFFFF) return std::nullopt;
    std::vector<std::uint8_t> p;
    p.reserve(total);
    p.push_back(cSyncByte);
    p.push_back(0x01);
    p.push_back(std::uint8_t(total));
    p.push_back(std::uint8_t(total >> 8));
    p.push_back(std::uint8_t(cHeaderSize));
    p.push_back(classMode);
    p.push_back(HeaderChecksum(p));
    p.insert(p.end(), payload.begin(), payload.end());
    const std::uint32_t crc = CalcCrc(p);
    for (int i = 0; i < 4; ++i) p.push_back(std::uint8_t(crc >> (8 * i)));
    return p;
}

void TPacketScanner::Feed(std::span<const std::uint8_t> bytes) {
    fBuf.insert(fBuf.end(), bytes.begin(), bytes.end());
}

std::optional<std::vector<std::uint8_t>> TPacketScanner::Next() {
    for (;;) {
        std::size_t start = 0;
        // A header is accepted only if the sync byte, checksum, a total of at least 11 and a
        // header length from 7 to total−4 all hold, so the payload starts before the CRC.
        while (start + cHeaderSize <= fBuf.size()) {
            const std::uint8_t* h = fBuf.data() + start;
            const std::size_t total = std::size_t(h[2]) | std::size_t(h[3]) << 8;
            if (h[0] == cSyncByte && HeaderChecksum({h, 6}) == h[6] && total >= cPacketOverhead &&
                h[4] >= cHeaderSize && h[4] <= total - 4)
                break;
            ++start;
        }
        fSkipped += start;
        fBuf.erase(fBuf.begin(), fBuf.begin() + std::ptrdiff_t(start));
        // Fewer than seven bytes means no candidate yet; the kept tail may be the start of one.
        if (fBuf.size() < cHeaderSize) return std::nullopt;
        const std::size_t total = std::size_t(fBuf[2]) | std::size_t(fBuf[3]) << 8;
        // The packet is incomplete, so it stays buffered until more bytes are fed.
        if (fBuf.size() < total) return std::nullopt;
        const std::uint32_t want = std::uint32_t(fBuf[total - 4]) | std::uint32_t(fBuf[total - 3]) << 8 |
                                   std::uint32_t(fBuf[total - 2]) << 16 | std::uint32_t(fBuf[total - 1]) << 24;
        if (CalcCrc({fBuf.data(), total - 4}) != want) {
            ++fCrcErrors;
            fBuf.erase(fBuf.begin());  // search again one byte further
            continue;
        }
        // The payload begins at the header-length byte, so any header bytes past the seventh are
        // skipped.
        std::vector<std::uint8_t> payload(fBuf.begin() + fBuf[4], fBuf.begin() + std::ptrdiff_t(total - 4));
        fBuf.erase(fBuf.begin(), fBuf.begin() + std::ptrdiff_t(total));
        return payload;
    }
}

}  // namespace kelvor
