#pragma once
// Fixed-width text fields of the record file: UTF-16 big-endian or Windows-1251,
// zero padded. Inside the program all text is UTF-8.
#include "recorder/files/LeBytes.h"

#include <span>
#include <string>
#include <string_view>

namespace kelvor {

// Text up to the first zero code unit, trimmed of blanks.
std::string ReadUtf16BeText(std::span<const std::uint8_t> field);
std::string ReadAnsiText(std::span<const std::uint8_t> field);
// Truncated to the width (never inside a surrogate pair) and zero padded.
void WriteUtf16BeText(TLeWriter& w, std::string_view utf8, std::size_t widthBytes);
void WriteAnsiText(TLeWriter& w, std::string_view utf8, std::size_t widthBytes);

// UTF-16 code units <-> UTF-8; malformed input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace kelvor
