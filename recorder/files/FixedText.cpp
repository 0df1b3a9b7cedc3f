/*
 * Converts text between UTF-8, UTF-16 and the two fixed-width byte encodings of record-file
 * fields. The readers cut a field at its first zero unit and trim it. The writers encode, truncate
 * and zero-pad, appending through a TLeWriter so each field takes exactly its width. Malformed
 * UTF-8 and unpaired surrogates become U+FFFD.
 */
#include "recorder/files/FixedText.h"

#include "analysis/core/files/Cp1251.h"
#include "platform/Text.h"

namespace kelvor {
std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        // Trailing-byte count from the lead byte's high bits: 0 for ASCII, 1 for 110xxxxx, 2 for
        // 1110xxxx, 3 for 11110xxx, and -1 for a stray continuation byte or any other lead.
        int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 6 ? 1 : (b0 >> 4) == 14 ? 2 : (b0 >> 3) == 30 ? 3 : -1;
        char32_t c = extra == 0 ? b0 : extra == 1 ? (b0 & 0x1F) : extra == 2 ? (b0 & 0x0F) : (b0 & 0x07);
        // The whole sequence must lie inside the input, so a sequence cut off at the end is
        // rejected instead of read past.
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            ok = (b & 0xC0) == 0x80;
            c = (c << 6) | (b & 0x3F);
        }
        if (!ok || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out += u'\uFFFD';
            // Only one byte is consumed on failure, so decoding resynchronizes at the next byte.
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(extra) + 1;
        if (c >= 0x10000) {
            // Supplementary code points become a surrogate pair; U+1F600 leaves 0xF600, giving
            // high 0xD83D and low 0xDE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // Only a high surrogate directly followed by a low one is joined; any other surrogate unit
        // is replaced.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        platform::appendUtf8(out, c);
    }
    return out;
}

std::string ReadUtf16BeText(std::span<const std::uint8_t> field)
{
    std::u16string units;
    // Units are big-endian byte pairs; an odd trailing byte is ignored.
    for (std::size_t i = 0; i + 1 < field.size(); i += 2) {
        const auto u = static_cast<char16_t>(field[i] << 8 | field[i + 1]);
        if (u == 0)
            break;
        units += u;
    }
    return std::string(platform::trimBlanks(Utf16ToUtf8(units)));
}

std::string ReadAnsiText(std::span<const std::uint8_t> field)
{
    std::string_view raw(reinterpret_cast<const char*>(field.data()), field.size());
    // With no zero byte, find gives npos and the whole field is kept.
    raw = raw.substr(0, raw.find('\0'));
    return std::string(platform::trimBlanks(tessaryn::cp1251ToUtf8(raw)));
}

void WriteUtf16BeText(TLeWriter& w, std::string_view utf8, std::size_t widthBytes)
{
    std::u16string units = Utf8ToUtf16(utf8);
    // Width counts bytes, so an odd width holds width/2 units and the padding covers the odd byte.
    std::size_t n = std::min(units.size(), widthBytes / 2);
    // Example: "a" plus U+1F600 is three units; at width 4, n is 2 and ends on the high surrogate,
    // so one unit and two zero bytes are written.
    if (n > 0 && n < units.size() && units[n - 1] >= 0xD800 && units[n - 1] < 0xDC00)
        --n;  // do not leave half a surrogate pair
    for (std::size_t i = 0; i < n; ++i) {
        w.U8(static_cast<std::uint8_t>(units[i] >> 8));
        w.U8(static_cast<std::uint8_t>(units[i]));
    }
    w.Zeros(widthBytes - 2 * n);
}

void WriteAnsiText(TLeWriter& w, std::string_view utf8, std::size_t widthBytes)
{
    std::string text = tessaryn::utf8ToCp1251(utf8);
    if (text.size() > widthBytes)
        text.resize(widthBytes);
    w.Bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    w.Zeros(widthBytes - text.size());
}

}  // namespace kelvor
