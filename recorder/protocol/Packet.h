#pragma once
// Outer packet of the recorder link: 7-byte header (sync 0x10, 0x01, total length,
// header length 7, class mode, header checksum), payload, CRC-32 of all before it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelvor {

inline constexpr std::uint8_t cSyncByte = 0x10;
inline constexpr std::uint8_t cClassMode = 42;
inline constexpr std::size_t cHeaderSize = 7;
inline constexpr std::size_t cPacketOverhead = 11;  // header + CRC
inline constexpr std::size_t cPacketBufferSize = 4096;
// A packet is read into the 4096-byte buffer without its CRC, so no longer one fits.
inline constexpr std::size_t cMaxReceivedPacket = cPacketBufferSize + 4;

std::uint8_t HeaderChecksum(std::span<const std::uint8_t> header);  // sum of bytes 0..5
// Nothing when the total would exceed 65535 bytes.
std::optional<std::vector<std::uint8_t>> FramePacket(std::span<const std::uint8_t> payload,
                                                     std::uint8_t classMode = cClassMode);

// Non-blocking packet scanner for the recorder's side (emulator): resynchronises on the
// next 0x10 whose header checksum holds; packets with a bad CRC are counted and dropped.
class TPacketScanner {
public:
    void Feed(std::span<const std::uint8_t> bytes);
    // The next complete packet's payload, if one is buffered.
    std::optional<std::vector<std::uint8_t>> Next();
    std::size_t crcErrors() const { return fCrcErrors; }
    std::size_t skippedBytes() const { return fSkipped; }

private:
    std::vector<std::uint8_t> fBuf;
    std::size_t fCrcErrors = 0;
    std::size_t fSkipped = 0;
};

}  // namespace kelvor
