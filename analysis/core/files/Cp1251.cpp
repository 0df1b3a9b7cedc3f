/*
 * Converts between Windows-1251 bytes and UTF-8 through a fixed table. Bytes below 0x80 and the
 * Cyrillic run 0xC0 to 0xFF are computed, and the 64 bytes in between come from kHighHalf.
 * Encoding looks code points up in the same table, and anything it cannot place becomes '?'.
 */
#include "analysis/core/files/Cp1251.h"

#include "platform/Text.h"

#include <array>
#include <cstdint>

namespace tessaryn {
namespace {

// Code points of bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
// 0x98 is unassigned.
constexpr std::array<char32_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

char32_t decodeByte(std::uint8_t b)
{
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return 0x0410 + (b - 0xC0);
    return kHighHalf[b - 0x80];
}

char encodeCodePoint(char32_t c)
{
    if (c < 0x80)
        return static_cast<char>(c);
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<char>(0xC0 + (c - 0x0410));
    // A linear search of the 64 entries; the U+FFFD entry is skipped, so that character becomes
    // '?' rather than a byte.
    for (std::size_t i = 0; i < kHighHalf.size(); ++i)
        if (kHighHalf[i] == c && c != 0xFFFD)
            return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

std::string cp1251ToUtf8(std::string_view cp1251)
{
    std::string out;
    // Only a hint: Cyrillic letters take two UTF-8 bytes, and some table characters take three.
    out.reserve(cp1251.size() * 2);
    for (char ch : cp1251)
        platform::appendUtf8(out, decodeByte(static_cast<std::uint8_t>(ch)));
    return out;
}

std::string utf8ToCp1251(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        const int extra = lead < 0x80 ? 0
                        : (lead & 0xE0) == 0xC0 ? 1
                        : (lead & 0xF0) == 0xE0 ? 2
                        : (lead & 0xF8) == 0xF0 ? 3
                                                : -1;
        // An invalid lead byte, or a sequence cut off by the end of the text, gives '?' and moves
        // on by one byte, so the next byte is examined afresh.
        if (extra < 0 || i + extra >= utf8.size()) {
            out += '?';
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. D0 94 gives 0x10, then 0x414, stored as byte 0xC4.
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cont = static_cast<std::uint8_t>(utf8[i + k]);
            if ((cont & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (cont & 0x3F);
        }
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        out += encodeCodePoint(c);
        i += extra + 1;
    }
    return out;
}

}  // namespace tessaryn
