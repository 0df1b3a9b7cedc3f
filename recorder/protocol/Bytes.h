#pragma once
// Little-endian field-by-field access to packed wire records. The reader yields
// zero past the end, so a short reply fills only the fields it reaches.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : fOut(out) {}
    void u8(std::uint8_t v) { fOut.push_back(v); }
    void u16(std::uint16_t v) { u8(std::uint8_t(v)); u8(std::uint8_t(v >> 8)); }
    void u32(std::uint32_t v) { u16(std::uint16_t(v)); u16(std::uint16_t(v >> 16)); }
    void u64(std::uint64_t v) { u32(std::uint32_t(v)); u32(std::uint32_t(v >> 32)); }
    void bytes(std::span<const std::uint8_t> b) { fOut.insert(fOut.end(), b.begin(), b.end()); }
    void zeros(std::size_t n) { fOut.insert(fOut.end(), n, 0); }
    // Fixed-width text field: cut to the width, zero padded.
    void text(std::string_view s, std::size_t width) {
        const std::size_t n = s.size() < width ? s.size() : width;
        fOut.insert(fOut.end(), s.begin(), s.begin() + std::ptrdiff_t(n));
        zeros(width - n);
    }
    std::size_t size() const { return fOut.size(); }

private:
    std::vector<std::uint8_t>& fOut;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> in) : fIn(in) {}
    std::uint8_t u8() { return fPos < fIn.size() ? fIn[fPos++] : (fPos++, 0); }
    std::uint16_t u16() { std::uint16_t lo = u8(); return std::uint16_t(lo | (std::uint16_t(u8()) << 8)); }
    std::uint32_t u32() { std::uint32_t lo = u16(); return lo | (std::uint32_t(u16()) << 16); }
    std::uint64_t u64() { std::uint64_t lo = u32(); return lo | (std::uint64_t(u32()) << 32); }
    void skip(std::size_t n) { fPos += n; }
    // Fixed-width text field: ends at the first zero, trailing blanks trimmed.
    std::string text(std::size_t width) {
        std::string s;
        for (std::size_t i = 0; i < width; ++i) s.push_back(char(u8()));
        const auto z = s.find('\0');
        if (z != std::string::npos) s.resize(z);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
        return s;
    }
    std::size_t pos() const { return fPos; }
    std::size_t remaining() const { return fPos < fIn.size() ? fIn.size() - fPos : 0; }

private:
    std::span<const std::uint8_t> fIn;
    std::size_t fPos = 0;
};

}  // namespace kelvor
