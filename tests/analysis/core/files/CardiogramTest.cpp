/*
 * Checks unpackCardiogram and packCardiogram against a blob of three little-endian doubles (type
 * code, scale, offset) followed by samples. Type 0 samples are doubles, type 1 unsigned bytes and
 * type 2 signed 16-bit little-endian values; all but the doubles become mV as value × scale +
 * offset. A blob may also be the 25-byte marker text followed by a zlib stream that inflates to
 * such a blob. Fixtures are built by hand: dbl gives a double's bytes, cat joins parts, zlibStored
 * wraps kSmallIntBlob in a stored block, and inflateAll undoes pack's compression.
 */
#include "analysis/core/files/Cardiogram.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace tessaryn;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the IEEE bit pattern least significant byte first, so 1.5 becomes 00 00 00 00 00 00 F8
// 3F, as in the expected blobs below.
Bytes dbl(double v)
{
    Bytes out;
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Exactly 25 bytes. The last one, index 24, is the byte the marker test alters to show that any
// difference stops the marker from being recognised.
const Bytes kMarker = {'c', 'o', 'm', 'p', 'r', 'e', 's', 's', 'e', 'd', ' ', 'b', 'y', ' ',
                       'Z', 'l', 'i', 'b', ' ', 'v', '1', '.', '1', '.', '4'};

// Type 2, scale 0.001220703125 (2^-13 x 10), offset 0, samples 819 and -1.
const Bytes kSmallIntBlob = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,  // 2.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x54, 0x3F,  // 0.001220703125
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0.0
    0x33, 0x03, 0xFF, 0xFF,                          // 819, -1
};

// kSmallIntBlob as a zlib stream of one stored block.
Bytes zlibStored()
{
    // 0x01 sets the final-block bit with block type 0 (stored). LEN 0x001C is the 28 bytes of
    // kSmallIntBlob and NLEN 0xFFE3 is its complement. The whole stream is 39 bytes, so index 5 is
    // NLEN's low byte and index 38 is the checksum's last byte.
    Bytes z = {0x78, 0x01,                // CMF, FLG (no dictionary, check bits)
               0x01, 0x1C, 0x00, 0xE3, 0xFF};  // final stored block, LEN 28, NLEN
    z.insert(z.end(), kSmallIntBlob.begin(), kSmallIntBlob.end());
    z.insert(z.end(), {0x10, 0xF9, 0x03, 0x08});  // Adler-32, big-endian
    return z;
}

Bytes inflateAll(const std::uint8_t* data, std::size_t size)
{
    Bytes out(1 << 20);
    uLongf n = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &n, data, static_cast<uLong>(size)), Z_OK);
    out.resize(n);
    return out;
}

}  // namespace

TEST(CardiogramUnpack, EachSampleTypeWithItsScaleAndOffset)
{
    // Byte case traced: scale 0.5 and offset -1 turn 0, 128 and 255 into -1, 63 and 126.5. In the
    // smallint-with-offset case, 00 80 and FF 7F are -32768 and 32767, giving -32768 × 2 + 1 =
    // -65535 and 65535.
    const struct {
        const char* name;
        Bytes blob;
        CardiogramType type;
        std::vector<double> mV;
    } cases[] = {
        // Doubles are taken as they are, whatever the scale and offset say.
        {"double", cat({dbl(0), dbl(2), dbl(1), dbl(1.5), dbl(-2.25)}), CardiogramType::Double, {1.5, -2.25}},
        {"byte", cat({dbl(1), dbl(0.5), dbl(-1), {0, 128, 255}}), CardiogramType::Byte, {-1, 63, 126.5}},
        {"smallint", kSmallIntBlob, CardiogramType::SmallInt, {819 * 0.001220703125, -0.001220703125}},
        {"smallint with offset", cat({dbl(2), dbl(2), dbl(1), {0x00, 0x80, 0xFF, 0x7F}}), CardiogramType::SmallInt,
         {-65535, 65535}},
        // A partial last value is not a sample.
        {"double and 7 bytes", cat({dbl(0), dbl(1), dbl(0), dbl(0.25), Bytes(7, 0xAA)}), CardiogramType::Double,
         {0.25}},
        {"smallint and 1 byte", cat({dbl(2), dbl(1), dbl(0), {0x05, 0x00, 0x77}}), CardiogramType::SmallInt, {5}},
        {"no samples", cat({dbl(1), dbl(1), dbl(0)}), CardiogramType::Byte, {}},
    };
    // In the double case with 15 bytes after the header, only the first 8 make a sample. A header
    // with nothing after it gives an empty list, not an error.
    for (const auto& c : cases) {
        const auto r = unpackCardiogram(c.blob);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.message;
        EXPECT_EQ(r.value->type, c.type) << c.name;
        EXPECT_EQ(r.value->samplesMv, c.mV) << c.name;
    }
}

// 0.01 and -1.28 have no exact binary form, so 128 × 0.01 - 1.28 is compared with a tolerance. The
// scale and offset must still come back bit for bit.
TEST(CardiogramUnpack, ByteOf128WithScaleOneHundredthAndOffsetMinus128IsZero)
{
    const Bytes blob = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // 1.0
        0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0x84, 0x3F,  // 0.01
        0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0xF4, 0xBF,  // -1.28
        128,
    };
    const auto r = unpackCardiogram(blob);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.value->scaleMvPerUnit, 0.01);
    EXPECT_EQ(r.value->offsetMv, -1.28);
    ASSERT_EQ(r.value->samplesMv.size(), 1u);
    EXPECT_NEAR(r.value->samplesMv[0], 0.0, 1e-12);
}

TEST(CardiogramUnpack, MarkerMeansAZlibStreamFollows)
{
    const auto r = unpackCardiogram(cat({kMarker, zlibStored()}));
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.value->type, CardiogramType::SmallInt);
    EXPECT_EQ(r.value->scaleMvPerUnit, 0.001220703125);
    EXPECT_EQ(r.value->samplesMv, (std::vector<double>{819 * 0.001220703125, -0.001220703125}));

    // Without the marker the same stream is an uncompressed blob: 0x78 0x01 ... is no type code.
    EXPECT_EQ(unpackCardiogram(zlibStored()).error, CardiogramError::BadTypeCode);
    // A marker with a different version is no marker either.
    Bytes otherVersion = cat({kMarker, zlibStored()});
    // Index 24 is the marker's last character, so only that digit differs. The whole input is then
    // read as a plain blob whose first double is no type code.
    otherVersion[24] = '5';
    EXPECT_EQ(unpackCardiogram(otherVersion).error, CardiogramError::BadTypeCode);
}

TEST(CardiogramUnpack, DamagedBlobsAreErrors)
{
    const Bytes z = zlibStored();
    // Flipping one bit of the Adler-32 checksum must make inflation fail rather than yield the
    // unchanged 28 bytes.
    Bytes badAdler = z;
    badAdler[38] ^= 1;  // last byte of the checksum
    Bytes badBlockLength = z;
    badBlockLength[5] = 0;  // NLEN no longer the complement of LEN
    const struct {
        const char* name;
        Bytes blob;
        CardiogramError error;
    } cases[] = {
        {"empty", {}, CardiogramError::TooShort},
        {"23 bytes", cat({dbl(0), dbl(1), Bytes(7, 0)}), CardiogramError::TooShort},
        {"type 3", cat({dbl(3), dbl(1), dbl(0), dbl(1)}), CardiogramError::BadTypeCode},
        {"type 0.5", cat({dbl(0.5), dbl(1), dbl(0)}), CardiogramError::BadTypeCode},
        {"type -1", cat({dbl(-1), dbl(1), dbl(0)}), CardiogramError::BadTypeCode},
        {"type NaN", cat({dbl(std::nan("")), dbl(1), dbl(0)}), CardiogramError::BadTypeCode},
        {"marker alone", kMarker, CardiogramError::InflateFailed},
        {"stream cut before its checksum", cat({kMarker, Bytes(z.begin(), z.end() - 4)}), CardiogramError::InflateFailed},
        {"stream cut inside the block", cat({kMarker, Bytes(z.begin(), z.begin() + 20)}), CardiogramError::InflateFailed},
        {"wrong checksum", cat({kMarker, badAdler}), CardiogramError::InflateFailed},
        {"wrong block length", cat({kMarker, badBlockLength}), CardiogramError::InflateFailed},
        {"stream shorter than 24 bytes", cat({kMarker, {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 0xAB, 0xCD,
                                                         0x02, 0x25, 0x01, 0x79}}), CardiogramError::TooShort},
    };
    // A plain blob under 24 bytes is TooShort. With the marker, a stream that inflates cleanly to
    // 2 bytes is also TooShort, so the length check applies after inflation. An empty or cut
    // stream is InflateFailed instead. Every failure must carry a message.
    for (const auto& c : cases) {
        const auto r = unpackCardiogram(c.blob);
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name << ": " << r.message;
        EXPECT_FALSE(r.message.empty()) << c.name;
    }
}

// 24 header bytes plus 10,000,000 one-byte samples is the largest accepted blob. One extra byte
// pushes the count past kCardiogramMaxSamples.
TEST(CardiogramUnpack, AtMostTenMillionSamples)
{
    Bytes blob = cat({dbl(1), dbl(1), dbl(0)});
    blob.resize(24 + kCardiogramMaxSamples, 7);
    const auto atLimit = unpackCardiogram(blob);
    ASSERT_TRUE(atLimit.ok()) << atLimit.message;
    EXPECT_EQ(atLimit.value->samplesMv.size(), 10'000'000u);
    blob.push_back(7);
    EXPECT_EQ(unpackCardiogram(blob).error, CardiogramError::TooManySamples);
}

// A small stream that inflates to more than ten million samples' worth of bytes.
TEST(CardiogramUnpack, ZipBombIsRefused)
{
    // Zeros make type code 0. The inflated 96 MiB, less 24 header bytes, would then be about 12.58
    // million doubles, above the ten million limit, while the packed stream stays under 200,000
    // bytes.
    const Bytes chunk(1 << 20, 0);  // zeros: type code 0, scale 0, offset 0, samples 0
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, 9), Z_OK);
    // Each chunk must be consumed in full by its call, which holds only while this buffer still
    // has room for the packed output.
    Bytes packed(1 << 20);
    zs.next_out = packed.data();
    zs.avail_out = static_cast<uInt>(packed.size());
    constexpr int kChunks = 96;  // 96 MiB of zeros
    for (int i = 0; i < kChunks; ++i) {
        zs.next_in = const_cast<Bytef*>(chunk.data());
        zs.avail_in = static_cast<uInt>(chunk.size());
        ASSERT_EQ(deflate(&zs, i == kChunks - 1 ? Z_FINISH : Z_NO_FLUSH), i == kChunks - 1 ? Z_STREAM_END : Z_OK);
        ASSERT_EQ(zs.avail_in, 0u);
    }
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    ASSERT_LT(packed.size(), 200'000u);

    const auto r = unpackCardiogram(cat({kMarker, packed}));
    EXPECT_EQ(r.error, CardiogramError::TooManySamples) << r.message;
}

TEST(CardiogramPack, SensorSignalAsSixteenBitCountsWithoutMarker)
{
    // 0.5 and 2.5 counts round to 0 and 2, so the blob ends 00 00 02 00. The header matches
    // kSmallIntBlob: type 2, this scale and offset 0.
    const double lsb = 0.001220703125;
    // Counts 819 and -1, then 0.5 and 2.5 counts rounded half to even.
    const auto r = packCardiogram(std::vector<double>{819 * lsb, -lsb, 0.5 * lsb, 2.5 * lsb},
                                  {CardiogramType::SmallInt, lsb, false});
    ASSERT_TRUE(r.ok()) << r.message;
    Bytes expected(kSmallIntBlob);
    expected.insert(expected.end(), {0x00, 0x00, 0x02, 0x00});
    EXPECT_EQ(*r.value, expected);
}

TEST(CardiogramPack, StoredSignalAsDoubles)
{
    const auto r = packCardiogram(std::vector<double>{1.5}, {CardiogramType::Double, 1.0, false});
    ASSERT_TRUE(r.ok()) << r.message;
    const Bytes expected = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // type 0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // scale 1
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // offset 0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  // 1.5
    };
    EXPECT_EQ(*r.value, expected);
}

// 16 bits would clip or lose these samples: the blob keeps them as doubles.
TEST(CardiogramPack, SamplesSixteenBitsCannotHoldAreStoredAsDoubles)
{
    const double lsb = 0.001220703125;
    // One sample outside -32768..32767 counts, or a NaN or infinity, switches the whole blob to
    // doubles. The header becomes type 0, scale 1, offset 0, and every sample is written as given.
    // The first case shows 0.0 falling back along with its neighbour.
    const std::vector<std::vector<double>> cases = {
        {0.0, 32768 * lsb},
        {-32769 * lsb},
        {std::nan("")},
        {std::numeric_limits<double>::infinity()},
    };
    for (const auto& samples : cases) {
        const auto r = packCardiogram(samples, {CardiogramType::SmallInt, lsb, false});
        ASSERT_TRUE(r.ok()) << r.message;
        ASSERT_EQ(r.value->size(), 24 + 8 * samples.size());
        EXPECT_EQ(Bytes(r.value->begin(), r.value->begin() + 24), cat({dbl(0), dbl(1), dbl(0)}));
        const Bytes last(r.value->end() - 8, r.value->end());
        EXPECT_EQ(last, dbl(samples.back()));
    }
    // The extremes of 16 bits still fit.
    const auto edge = packCardiogram(std::vector<double>{-32768 * lsb, 32767 * lsb}, {CardiogramType::SmallInt, lsb, false});
    ASSERT_TRUE(edge.ok());
    EXPECT_EQ(Bytes(edge.value->begin() + 24, edge.value->end()), (Bytes{0x00, 0x80, 0xFF, 0x7F}));
}

TEST(CardiogramPack, CompressedBlobIsTheMarkerAndAZlibStreamOfThePlainBlob)
{
    const double lsb = 0.001220703125;
    // Level -1 and level 0 are accepted too. Each output is the 25-byte marker followed by a
    // stream that inflates to exactly kSmallIntBlob.
    for (int level : {-1, 0, 1, 9}) {
        const auto r = packCardiogram(std::vector<double>{819 * lsb, -lsb}, {CardiogramType::SmallInt, lsb, true, level});
        ASSERT_TRUE(r.ok()) << r.message;
        ASSERT_GT(r.value->size(), kMarker.size());
        EXPECT_EQ(Bytes(r.value->begin(), r.value->begin() + 25), kMarker);
        EXPECT_EQ(inflateAll(r.value->data() + 25, r.value->size() - 25), kSmallIntBlob) << "level " << level;
    }
}

TEST(CardiogramPack, RefusesWhatCouldNotBeReadBack)
{
    const std::vector<double> one = {1.0};
    EXPECT_EQ(packCardiogram(one, {CardiogramType::SmallInt, 0.0, false}).error, CardiogramError::CannotEncode);
    EXPECT_EQ(packCardiogram(one, {CardiogramType::SmallInt, std::nan(""), false}).error,
              CardiogramError::CannotEncode);
    EXPECT_EQ(packCardiogram(one, {CardiogramType::Double, 1.0, true, 10}).error, CardiogramError::CannotEncode);
    const std::vector<double> tooMany(kCardiogramMaxSamples + 1, 0.0);
    EXPECT_EQ(packCardiogram(tooMany, {CardiogramType::Double, 1.0, false}).error, CardiogramError::CannotEncode);
}
