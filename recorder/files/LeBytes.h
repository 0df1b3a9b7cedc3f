/*
 * Packs and unpacks little-endian integers and IEEE floats for record-file structures. TLeReader
 * walks a borrowed span with a cursor, and each read advances it. Every read goes through Bytes,
 * which throws ELeShort before the cursor could pass the end. TLeWriter appends to its own vector,
 * low byte first. The free helpers read or patch fixed offsets in raw buffers with no length
 * check, so callers must provide enough bytes.
 */
#pragma once
// Little-endian field-by-field reading and writing of the packed records of a
// record file. The reader never runs past its buffer: asking for more than is
// left throws, so a short record cannot be read as garbage.
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvor {

// Thrown when a record is shorter than the fields asked of it; the message gives the needed and
// remaining counts.
class ELeShort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TLeReader {
public:
    // The span is not copied: the buffer must outlive the reader and every span it returns.
    explicit TLeReader(std::span<const std::uint8_t> bytes) : fBytes(bytes) {}
    std::size_t Left() const { return fBytes.size() - fPos; }
    std::size_t Pos() const { return fPos; }

    std::span<const std::uint8_t> Bytes(std::size_t n)
    {
        if (n > Left())
            throw ELeShort("record needs " + std::to_string(n) + " more bytes, " + std::to_string(Left()) + " left");
        // Returns a view into the original buffer; the cursor moves only after the length check
        // passes.
        const auto s = fBytes.subspan(fPos, n);
        fPos += n;
        return s;
    }
    // Skipping gets the same bounds check as a read.
    void Skip(std::size_t n) { Bytes(n); }
    std::uint8_t U8() { return Bytes(1)[0]; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Unsigned(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Unsigned(4)); }
    std::uint64_t U64() { return Unsigned(8); }
    // Signed reads reinterpret the unsigned bits as two's complement: bytes FE FF give 0xFFFE,
    // then -2.
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
    // Floats are the raw IEEE bits of the unsigned value of the same width.
    float F32() { return std::bit_cast<float>(U32()); }
    double F64() { return std::bit_cast<double>(U64()); }

private:
    // Builds the value from the highest byte down, so bytes 34 12 give 0x1234.
    std::uint64_t Unsigned(int n)
    {
        const auto b = Bytes(static_cast<std::size_t>(n));
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | b[static_cast<std::size_t>(i)];
        return v;
    }
    std::span<const std::uint8_t> fBytes;
    std::size_t fPos = 0;
};

class TLeWriter {
public:
    // Exposes the whole buffer, so written bytes can be patched in place or moved out.
    std::vector<std::uint8_t>& Out() { return fOut; }
    void Bytes(std::span<const std::uint8_t> b) { fOut.insert(fOut.end(), b.begin(), b.end()); }
    void Zeros(std::size_t n) { fOut.insert(fOut.end(), n, 0); }
    void U8(std::uint8_t v) { fOut.push_back(v); }
    void U16(std::uint16_t v) { Unsigned(v, 2); }
    void U32(std::uint32_t v) { Unsigned(v, 4); }
    void U64(std::uint64_t v) { Unsigned(v, 8); }
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
    void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
    void F64(double v) { U64(std::bit_cast<std::uint64_t>(v)); }

private:
    // Emits n bytes, low byte first; bits of v above n bytes are dropped.
    void Unsigned(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            fOut.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> fOut;
};

// Needs two readable bytes at p.
inline std::uint16_t LeU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Needs four readable bytes at p.
inline std::uint32_t LeU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
// Overwrites two bytes in place, low byte first.
inline void PutLeU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Overwrites four bytes in place, low byte first.
inline void PutLeU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace kelvor
