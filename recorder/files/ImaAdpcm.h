#pragma once
// IMA ADPCM blocks of compressed record files. Each channel block starts with a
// 4-byte header (predictor high byte first, step index, unused); every further
// byte gives two samples, high nibble first.
#include <cstdint>
#include <span>
#include <vector>

namespace kelvor {

std::vector<std::int16_t> DecodeImaAdpcmBlock(std::span<const std::uint8_t> block);

// A block for n channels: the n headers first, then the data bytes interleaved by
// channel. Returns one vector per channel, all of the same length.
std::vector<std::vector<std::int16_t>> DecodeImaAdpcmMultiBlock(std::span<const std::uint8_t> block, int channels);

}  // namespace kelvor
