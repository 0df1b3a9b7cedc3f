/*
 * Decodes and encodes the cardiogram blob. unpackCardiogram strips the marker and inflates through
 * inflateBounded when the marker is present, reads the three little-endian header doubles, then
 * converts each sample to millivolts according to the type code. packCardiogram does the reverse,
 * falling back from 16-bit units to doubles when any sample would not survive the round trip, and
 * compresses behind the marker on request. Both directions cap the signal at
 * kCardiogramMaxSamples, and inflation stops early so that a small stream cannot grow past that
 * cap in memory.
 */
#include "analysis/core/files/Cardiogram.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace tessaryn {
namespace {

// Three doubles of 8 bytes each: type code, scale and offset.
constexpr std::size_t kFieldsBytes = 24;
// The largest blob that can hold kCardiogramMaxSamples samples (doubles, plus the
// bytes of a partial last double that are ignored): inflating stops beyond it.
constexpr std::size_t kMaxBlobBytes = kFieldsBytes + 8 * kCardiogramMaxSamples + 7;

template <class T>
CardiogramResult<T> failure(CardiogramError error, std::string message)
{
    return {std::nullopt, error, std::move(message)};
}

std::uint64_t readU64Le(const std::uint8_t* p)
{
    // Bytes are folded from the last to the first, so p[0] ends up lowest: 01 00 00 00 00 00 00 00
    // reads as 1.
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

double readDoubleLe(const std::uint8_t* p)
{
    // The bits are reinterpreted, not converted, so the 8 bytes are taken as the double they
    // encode.
    return std::bit_cast<double>(readU64Le(p));
}

void appendDoubleLe(std::vector<std::uint8_t>& out, double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Inflates a zlib stream, refusing to produce more than kMaxBlobBytes.
CardiogramResult<std::vector<std::uint8_t>> inflateBounded(std::span<const std::uint8_t> in)
{
    using Bytes = std::vector<std::uint8_t>;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return failure<Bytes>(CardiogramError::InflateFailed, "zlib could not start inflating");
    Bytes out;
    // A first guess of four times the input, at least 4096 bytes, and never more than one byte
    // past the limit, so that filling that extra byte is what signals an oversize stream.
    out.resize(std::min<std::size_t>(kMaxBlobBytes + 1, std::max<std::size_t>(4096, in.size() * 4)));
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), std::numeric_limits<uInt>::max()));
    std::size_t produced = 0;
    int rc = Z_OK;
    while (true) {
        if (produced == out.size()) {
            // The buffer is already one byte past the limit and full: stop, and let the size check
            // below report it.
            if (out.size() > kMaxBlobBytes)
                break;
            out.resize(std::min<std::size_t>(kMaxBlobBytes + 1, out.size() * 2));
        }
        zs.next_out = out.data() + produced;
        zs.avail_out = static_cast<uInt>(out.size() - produced);
        rc = inflate(&zs, Z_NO_FLUSH);
        produced = out.size() - zs.avail_out;
        if (rc == Z_STREAM_END)
            break;
        // Z_BUF_ERROR with no output space left only means the buffer is full; the loop grows it
        // and continues.
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs.avail_out == 0))
            break;
        if (zs.avail_in == 0 && zs.avail_out != 0)
            break;  // all input used and the stream has not ended: truncated
    }
    // Copied before inflateEnd, which ends the stream state the message belongs to.
    const std::string zlibMessage = zs.msg ? zs.msg : rc == Z_OK || rc == Z_BUF_ERROR ? "stream ends early" : "error";
    inflateEnd(&zs);
    // Checked before rc, so an oversize stream is reported as too many samples even though it did
    // not end.
    if (produced > kMaxBlobBytes)
        return failure<Bytes>(CardiogramError::TooManySamples,
                              "compressed cardiogram inflates beyond "
                                  + std::to_string(kCardiogramMaxSamples) + " samples");
    if (rc != Z_STREAM_END)
        return failure<Bytes>(CardiogramError::InflateFailed,
                              "damaged compressed cardiogram (zlib: " + zlibMessage + ")");
    out.resize(produced);
    return {std::move(out), CardiogramError::None, {}};
}

double roundHalfEven(double x)
{
    return std::nearbyint(x);  // the default rounding mode ties to even
}

}  // namespace

CardiogramResult<Cardiogram> unpackCardiogram(std::span<const std::uint8_t> blob)
{
    const std::string_view text(reinterpret_cast<const char*>(blob.data()), blob.size());
    std::vector<std::uint8_t> inflated;
    if (text.starts_with(kCardiogramZlibMarker)) {
        auto r = inflateBounded(blob.subspan(kCardiogramZlibMarker.size()));
        if (!r.ok())
            return failure<Cardiogram>(r.error, r.message);
        inflated = std::move(*r.value);
        // blob now views the local inflated buffer, which lives until the function returns.
        blob = inflated;
    }
    if (blob.size() < kFieldsBytes)
        return failure<Cardiogram>(CardiogramError::TooShort,
                                   "cardiogram of " + std::to_string(blob.size())
                                       + " bytes is shorter than its 24 bytes of type, scale and offset");
    const double code = readDoubleLe(blob.data());
    Cardiogram c;
    // The code must equal 0, 1 or 2 exactly; 1.5 or any other value is refused.
    if (code == 0.0)
        c.type = CardiogramType::Double;
    else if (code == 1.0)
        c.type = CardiogramType::Byte;
    else if (code == 2.0)
        c.type = CardiogramType::SmallInt;
    else
        return failure<Cardiogram>(CardiogramError::BadTypeCode, "unknown cardiogram sample type code");
    c.scaleMvPerUnit = readDoubleLe(blob.data() + 8);
    c.offsetMv = readDoubleLe(blob.data() + 16);

    const auto data = blob.subspan(kFieldsBytes);
    const std::size_t width = c.type == CardiogramType::Double ? 8 : c.type == CardiogramType::Byte ? 1 : 2;
    // Trailing bytes that do not fill a whole sample are dropped: 25 data bytes of 16-bit samples
    // give 12 samples.
    const std::size_t count = data.size() / width;
    if (count > kCardiogramMaxSamples)
        return failure<Cardiogram>(CardiogramError::TooManySamples,
                                   "cardiogram of " + std::to_string(count) + " samples exceeds "
                                       + std::to_string(kCardiogramMaxSamples));
    c.samplesMv.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = data.data() + i * width;
        switch (c.type) {
        case CardiogramType::Double:
            c.samplesMv[i] = readDoubleLe(p);
            break;
        case CardiogramType::Byte:
            // Unsigned units: a byte of 200 with scale 0.01 and offset -1 gives 1.0 mV.
            c.samplesMv[i] = p[0] * c.scaleMvPerUnit + c.offsetMv;
            break;
        case CardiogramType::SmallInt:
            // Signed little-endian: bytes FF FF give -1 unit, so scale 0.005 gives -0.005 mV
            // before the offset is added.
            c.samplesMv[i] = static_cast<std::int16_t>(p[0] | (p[1] << 8)) * c.scaleMvPerUnit + c.offsetMv;
            break;
        }
    }
    return {std::move(c), CardiogramError::None, {}};
}

CardiogramResult<std::vector<std::uint8_t>> packCardiogram(std::span<const double> samplesMv,
                                                           const CardiogramPacking& packing)
{
    using Bytes = std::vector<std::uint8_t>;
    if (samplesMv.size() > kCardiogramMaxSamples)
        return failure<Bytes>(CardiogramError::CannotEncode,
                              std::to_string(samplesMv.size()) + " samples: a cardiogram holds at most "
                                  + std::to_string(kCardiogramMaxSamples));
    if (packing.type == CardiogramType::Byte)
        return failure<Bytes>(CardiogramError::CannotEncode, "cardiograms are stored as doubles or 16-bit values");
    // The level is checked only when compressing; an uncompressed blob ignores it.
    if (packing.compress && (packing.level < -1 || packing.level > 9))
        return failure<Bytes>(CardiogramError::CannotEncode, "zlib level must be -1 to 9");

    bool smallInt = packing.type == CardiogramType::SmallInt;
    const double scale = packing.scaleMvPerUnit;
    if (smallInt && (!std::isfinite(scale) || scale == 0.0))
        return failure<Bytes>(CardiogramError::CannotEncode, "16-bit samples need a finite non-zero scale");
    std::vector<std::int16_t> units;
    if (smallInt) {
        units.reserve(samplesMv.size());
        for (double mV : samplesMv) {
            // Ties go to even: 1.25 mV at scale 0.5 is 2.5 units, stored as 2 and read back as 1.0
            // mV.
            const double u = roundHalfEven(mV / scale);
            // Written as a negated range test so that a NaN unit, for which both comparisons are
            // false, also falls back to doubles.
            if (!(u >= -32768.0 && u <= 32767.0)) {
                smallInt = false;  // clamping would change the signal: keep it as doubles
                break;
            }
            units.push_back(static_cast<std::int16_t>(u));
        }
    }

    Bytes raw;
    raw.reserve(kFieldsBytes + samplesMv.size() * (smallInt ? 2 : 8));
    appendDoubleLe(raw, smallInt ? 2.0 : 0.0);
    // Double blobs carry scale 1 and offset 0, which unpacking ignores for that type; the offset
    // written is always 0.
    appendDoubleLe(raw, smallInt ? scale : 1.0);
    appendDoubleLe(raw, 0.0);
    if (smallInt) {
        for (std::int16_t u : units) {
            raw.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(u) & 0xFF));
            raw.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(u) >> 8));
        }
    } else {
        for (double mV : samplesMv)
            appendDoubleLe(raw, mV);
    }
    if (!packing.compress)
        return {std::move(raw), CardiogramError::None, {}};

    Bytes out(kCardiogramZlibMarker.begin(), kCardiogramZlibMarker.end());
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    // compressBound is zlib's worst-case size; the buffer is trimmed to the real size once
    // compress2 reports it.
    out.resize(kCardiogramZlibMarker.size() + packedSize);
    if (compress2(out.data() + kCardiogramZlibMarker.size(), &packedSize, raw.data(),
                  static_cast<uLong>(raw.size()), packing.level)
        != Z_OK)
        return failure<Bytes>(CardiogramError::CannotEncode, "zlib could not compress the cardiogram");
    out.resize(kCardiogramZlibMarker.size() + packedSize);
    return {std::move(out), CardiogramError::None, {}};
}

}  // namespace tessaryn
