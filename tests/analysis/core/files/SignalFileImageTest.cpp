/*
 * Checks buildFileImage and writeRrIntervals. buildFileImage writes one series of a measurement as
 * 20 CR LF text lines followed by little-endian doubles in mV. The filter picks the series: sfTsr
 * the raw counts and sfFiltered the filtered counts, both multiplied by the source's
 * scaleMvPerUnit, and sfSmoothed the processed values unscaled; each skips the transient.
 * sfRrIntervals writes only doubles of seconds between R positions, with no header. sensorSource
 * supplies the fixture and split cuts an image after its header.
 */
#include "analysis/core/files/SignalFileImage.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

using namespace tessaryn;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr double kLsb = 0.001220703125;  // mV per count of the sensors

Bytes dbl(double v)
{
    Bytes out;
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return out;
}

const std::vector<double> kRaw = {1, 2, 3, 4, 5};                // counts
const std::vector<double> kFiltered = {10, 20, 819, -819, 4};    // counts
const std::vector<double> kProcessed = {0.1, 0.2, 0.3, 0.4};     // mV, one fewer processed
const std::vector<std::int32_t> kRPositions = {100, 612, 868};

// A sensor measurement of five samples whose first two are the transient.
TSignalImageSource sensorSource()
{
    TSignalImageSource s;
    TsrHeader& h = s.header;
    h.personalNumber = 12;
    h.lastName = "Doe John Roe";
    h.sex = 1;
    h.stateOfHealth = 3;
    h.measurementComment = "rest";
    h.start = {2009, 3, 5, 14, 7, 33};
    h.samplePeriodSec = 1.0 / 512.0;
    // Whatever the source says, the image holds doubles in mV.
    h.sampleType = TsrSampleType::SmallInt;
    // This scale of 5 and offset of 7 never reach the image. Its header says scale 1 and offset 0,
    // and counts are converted with s.scaleMvPerUnit instead.
    h.scaleMvPerUnit = 5;
    h.offsetMv = 7;
    s.scaleMvPerUnit = kLsb;
    // 2/512 s at a period of 1/512 s is two samples. Raw therefore keeps 3, 4 and 5, and
    // processed, one shorter, keeps 0.3 and 0.4.
    s.transientSec = 2.0 / 512.0;
    s.raw = kRaw;
    s.filtered = kFiltered;
    s.processed = kProcessed;
    s.rPositions = kRPositions;
    return s;
}

// Splits an image after its 20 CR LF header lines.
std::pair<std::string, Bytes> split(const Bytes& image)
{
    std::size_t pos = 0;
    for (int line = 0; line < 20; ++line) {
        // Each pass leaves pos just past the next CR LF. A missing terminator runs pos to the end,
        // and the clamp below keeps the split in range.
        while (pos + 1 < image.size() && !(image[pos] == '\r' && image[pos + 1] == '\n'))
            ++pos;
        pos += 2;
    }
    pos = std::min(pos, image.size());
    return {std::string(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(pos)),
            Bytes(image.begin() + static_cast<std::ptrdiff_t>(pos), image.end())};
}

}  // namespace

TEST(SignalFileImage, FilteredFppIsTheHeaderWithFilteredMillivoltsAfterTheTransient)
{
    Bytes expected;
    // The last line is the number of doubles that follow: 3, after the two transient samples are
    // dropped. The period line is 1/512 = 0.001953125.
    const std::string header =
        "Tessaryn File v1\r\n12\r\nDoe John Roe\r\n\r\n\r\nNULL\r\n1\r\nNULL\r\n\r\n0\r\n3\r\nNULL\r\nrest\r\n"
        "05.03.2009 14:07:33\r\n0.001953125\r\ndouble\r\n1\r\n0\r\n-----\r\n3\r\n";
    expected.assign(header.begin(), header.end());
    for (const Bytes& v : {Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xEF, 0x3F},   //  819 counts = 0.999755859375
                           Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xEF, 0xBF},   // -819 counts
                           Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x74, 0x3F}})  //    4 counts = 0.0048828125
        expected.insert(expected.end(), v.begin(), v.end());
    EXPECT_EQ(buildFileImage(TSaveFilter::sfFiltered, sensorSource()), expected);
}

TEST(SignalFileImage, EachFilterSavesItsOwnSamples)
{
    const struct {
        TSaveFilter filter;
        std::vector<double> mV;
    } cases[] = {
        {TSaveFilter::sfTsr, {3 * kLsb, 4 * kLsb, 5 * kLsb}},
        {TSaveFilter::sfFiltered, {819 * kLsb, -819 * kLsb, 4 * kLsb}},
        {TSaveFilter::sfSmoothed, {0.3, 0.4}},  // already mV: not scaled
    };
    for (const auto& c : cases) {
        const auto [header, data] = split(buildFileImage(c.filter, sensorSource()));
        EXPECT_TRUE(header.ends_with("\r\n-----\r\n" + std::to_string(c.mV.size()) + "\r\n")) << int(c.filter);
        Bytes expected;
        for (double v : c.mV) {
            const Bytes b = dbl(v);
            expected.insert(expected.end(), b.begin(), b.end());
        }
        EXPECT_EQ(data, expected) << int(c.filter);
    }
}

TEST(SignalFileImage, FirstSavedSampleIsTheTransientRoundedHalfToEven)
{
    const struct {
        double transientSamples;
        std::size_t saved;
    } cases[] = {{0, 5}, {2.5, 3}, {3.5, 1}, {2.4, 3}, {-3, 5}};
    // The transient in samples is rounded half to even: 2.5 → 2 and 3.5 → 4 leave 3 and 1 of the
    // 5, 2.4 → 2, and -3 skips none. The first saved raw value is then 6 - saved.
    for (const auto& c : cases) {
        TSignalImageSource s = sensorSource();
        s.transientSec = c.transientSamples / 512.0;
        const auto [header, data] = split(buildFileImage(TSaveFilter::sfTsr, s));
        EXPECT_EQ(data.size(), 8 * c.saved) << c.transientSamples;
        ASSERT_FALSE(data.empty());
        EXPECT_EQ(Bytes(data.begin(), data.begin() + 8), dbl((6.0 - c.saved) * kLsb)) << c.transientSamples;
    }
}

TEST(SignalFileImage, NothingToWriteGivesAnEmptyImage)
{
    // Each case empties one series. A 5-sample transient leaves no raw or filtered samples, and 4
    // samples leave no processed ones but one raw. A single R position makes no interval, and a
    // zero period or filter value 5 gives nothing.
    TSignalImageSource allTransient = sensorSource();
    allTransient.transientSec = 5.0 / 512.0;
    TSignalImageSource processedShort = sensorSource();
    processedShort.transientSec = 4.0 / 512.0;
    TSignalImageSource oneBeat = sensorSource();
    oneBeat.rPositions = std::span(kRPositions).first(1);
    TSignalImageSource noPeriod = sensorSource();
    noPeriod.header.samplePeriodSec = 0.0;

    EXPECT_TRUE(buildFileImage(TSaveFilter::sfTsr, allTransient).empty());
    EXPECT_TRUE(buildFileImage(TSaveFilter::sfFiltered, allTransient).empty());
    EXPECT_TRUE(buildFileImage(TSaveFilter::sfSmoothed, processedShort).empty());
    EXPECT_FALSE(buildFileImage(TSaveFilter::sfTsr, processedShort).empty());  // one raw sample is left
    EXPECT_TRUE(buildFileImage(TSaveFilter::sfRrIntervals, oneBeat).empty());
    EXPECT_TRUE(buildFileImage(TSaveFilter::sfTsr, noPeriod).empty());
    EXPECT_TRUE(buildFileImage(static_cast<TSaveFilter>(5), sensorSource()).empty());
}

TEST(SignalFileImage, DtdOfThreeRRecordsIsTwoDoublesOfSeconds)
{
    // Each interval is the difference of neighbouring R positions times the sample period: (612 -
    // 100) × 1/512 = 1 s. With period 0.002, a difference of 500 gives 1.0 s, and no positions
    // give no bytes.
    const Bytes expected = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // (612 - 100) / 512 = 1 s
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F,  // (868 - 612) / 512 = 0.5 s
    };
    EXPECT_EQ(buildFileImage(TSaveFilter::sfRrIntervals, sensorSource()), expected);
    EXPECT_TRUE(writeRrIntervals({}, 0.002).empty());
    EXPECT_EQ(writeRrIntervals(std::vector<std::int32_t>{0, 500}, 0.002), dbl(1.0));
}
