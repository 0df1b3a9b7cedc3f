/*
 * Decodes IMA ADPCM blocks into 16-bit samples. Each channel keeps a TImaState seeded from its
 * 4-byte header. Every nibble moves the predictor by a step taken from kStep and then shifts the
 * step index, so nibbles must be fed in stream order, high nibble first. A multi-channel block
 * decodes each channel on its own from its interleaved bytes.
 */
#include "recorder/files/ImaAdpcm.h"

#include <algorithm>
#include <array>

namespace kelvor {
namespace {

// Step sizes indexed by the step index, which TImaState keeps within 0..88.
constexpr std::array<int, 89> kStep = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Index change per nibble magnitude (its low three bits); the sign bit does not affect it.
constexpr std::array<int, 8> kIndexMove = {-1, -1, -1, -1, 2, 4, 6, 8};

struct TImaState {
    int Predictor;
    int Index;
    std::int16_t Next(int nibble)
    {
        const int step = kStep[static_cast<std::size_t>(Index)];
        // Example: Index 0 (step 7) and nibble 5 give diff 0 + 1 + 7 = 8, and Index moves by
        // kIndexMove[5] = 4.
        int diff = step >> 3;
        if (nibble & 1)
            diff += step >> 2;
        if (nibble & 2)
            diff += step >> 1;
        if (nibble & 4)
            diff += step;
        if (nibble & 8)
            diff = -diff;
        // Clamping keeps the predictor a valid int16 and the index inside kStep.
        Predictor = std::clamp(Predictor + diff, -32768, 32767);
        Index = std::clamp(Index + kIndexMove[static_cast<std::size_t>(nibble & 7)], 0, 88);
        return static_cast<std::int16_t>(Predictor);
    }
};

TImaState StateFromHeader(const std::uint8_t* h)
{
    // An index above 88 would read past kStep, so it is replaced by 0.
    const int index = h[2];
    // The predictor is stored high byte first and read as signed.
    return {static_cast<std::int16_t>(h[0] << 8 | h[1]), index > 88 ? 0 : index};
}

}  // namespace

std::vector<std::int16_t> DecodeImaAdpcmBlock(std::span<const std::uint8_t> block)
{
    auto channels = DecodeImaAdpcmMultiBlock(block, 1);
    return channels.empty() ? std::vector<std::int16_t>{} : std::move(channels[0]);
}

std::vector<std::vector<std::int16_t>> DecodeImaAdpcmMultiBlock(std::span<const std::uint8_t> block, int channels)
{
    if (channels <= 0)
        return {};
    const auto n = static_cast<std::size_t>(channels);
    std::vector<std::vector<std::int16_t>> out(n);
    // A block no larger than its headers yields n empty vectors.
    if (block.size() <= 4 * n)
        return out;
    // Whole data bytes per channel only, so no channel reads past the block.
    const std::size_t bytesPerChannel = (block.size() - 4 * n) / n;
    for (std::size_t c = 0; c < n; ++c) {
        TImaState st = StateFromHeader(block.data() + 4 * c);
        auto& samples = out[c];
        samples.reserve(2 * bytesPerChannel);
        for (std::size_t j = 4; j < 4 + bytesPerChannel; ++j) {
            // Byte j of channel c is at c + j*n; with 2 channels, channel 0 reads offsets 8, 10, …
            // and channel 1 reads 9, 11, …, each byte giving two samples.
            const std::uint8_t b = block[c + j * n];
            samples.push_back(st.Next(b >> 4));
            samples.push_back(st.Next(b & 0x0F));
        }
    }
    return out;
}

}  // namespace kelvor
