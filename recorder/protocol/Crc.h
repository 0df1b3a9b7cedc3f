#pragma once
#include <cstdint>
#include <span>

namespace kelvor {

// CRC-32 of the recorder: polynomial 0x04C11DB7, start 0xFFFFFFFF, no reflection,
// no final XOR, fed 32-bit little-endian words; a 1-3 byte tail is a word with zero
// high bytes. Used for packets and for the ECG-module records alike.
std::uint32_t CalcCrc(std::span<const std::uint8_t> data);

}  // namespace kelvor
