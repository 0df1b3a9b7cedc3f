/*
 * Tests the .tsr reader and writer against a stored fixture, against byte strings built here, and
 * through write-then-read round trips. The helpers build files as twenty CRLF-terminated header
 * lines followed by a little-endian sample payload. validLines gives a header the reader accepts,
 * and each test replaces one entry before fileBytes joins everything. Results expose ok(), error,
 * message and value, so failure cases check both the error code and a fragment of the message.
 * halveOneMsRate is tested last, on a signal that has already been read.
 */
#include "analysis/core/files/TsrFile.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace tessaryn;

namespace {

using Lines = std::array<std::string, 20>;
using Bytes = std::vector<std::uint8_t>;

// The fixture path is built from SOURCE_DIR, so the file is read from the source tree; two tests
// depend on its exact bytes.
const std::filesystem::path kFixture =
    std::filesystem::path(SOURCE_DIR) / "tests/data/tsr_patient_smallint.tsr";

// Array index i is header line i + 1 in reader messages: index 13 is the start time, 14 the sample
// period, 15 the sample type, 16 the scale, 17 the offset and 19 the sample count. The count of 2
// matches the two-sample payloads that most tests append.
Lines validLines()
{
    return {"Tessaryn File v1", "NULL", "Doe", "John", "", "NULL", "NULL", "NULL", "", "0",
            "NULL", "NULL", "", "05.03.2009 14:07:33", "0.002", "smallint", "1", "0",
            "-----", "2"};
}

// Each line gets CRLF, the line end the reader splits on, and the payload is appended unchanged;
// an empty payload gives a header-only file.
Bytes fileBytes(const Lines& lines, const Bytes& payload)
{
    Bytes out;
    for (const std::string& l : lines) {
        out.insert(out.end(), l.begin(), l.end());
        out.push_back('\r');
        out.push_back('\n');
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Writes little-endian 16-bit two's complement, so -4 becomes 0xFC then 0xFF; right shift of a
// negative value is arithmetic in C++20.
Bytes int16Payload(std::initializer_list<std::int16_t> values)
{
    Bytes out;
    for (std::int16_t v : values) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    return out;
}

Bytes doublePayload(std::initializer_list<double> values)
{
    Bytes out;
    for (double v : values) {
        // Takes the IEEE 754 bit pattern and emits it least significant byte first, matching the
        // int16 byte order.
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return out;
}

Bytes readAll(const std::filesystem::path& path)
{
    // Binary mode keeps the CRLF pairs, so the result can be compared byte for byte with writer
    // output.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The header text of line `index` (1-based) in a written file.
std::string headerLine(const Bytes& file, int index)
{
    const std::string text(file.begin(), file.end());
    std::size_t pos = 0;
    for (int i = 1; i < index; ++i)
        pos = text.find("\r\n", pos) + 2;
    return text.substr(pos, text.find("\r\n", pos) - pos);
}

}  // namespace

TEST(TsrRead, FixtureHeaderAndSamples)
{
    const auto result = readTsrFile(kFixture);
    ASSERT_TRUE(result.ok()) << result.message;
    const TsrHeader& h = result.value->header;
    EXPECT_EQ(h.personalNumber, 1742);
    EXPECT_EQ(h.lastName, "Иванов");
    EXPECT_EQ(h.firstName, "Пётр");
    EXPECT_EQ(h.secondName, "Сергеевич");
    EXPECT_EQ(h.patientGroup, 3);
    EXPECT_EQ(h.sex, 1);
    EXPECT_EQ(h.birthDate, "12.04.1961");
    EXPECT_EQ(h.patientComment, "Жалоб нет");
    EXPECT_EQ(h.stressIndex, 87);
    EXPECT_EQ(h.stateOfHealth, std::nullopt);
    EXPECT_EQ(h.dayAttribute, 2);
    EXPECT_EQ(h.measurementComment, "Проба №2");
    // TsrDateTime fields are in the order year, month, day, hour, minute, second.
    EXPECT_EQ(h.start, (TsrDateTime{2009, 3, 5, 14, 7, 33}));
    EXPECT_DOUBLE_EQ(h.samplePeriodSec, 0.002);
    EXPECT_EQ(h.sampleType, TsrSampleType::SmallInt);

    // Stored 0, 1, -1, 200, -32768, 32767 at 0.005 mV per unit, offset -0.25 mV.
    const std::vector<double> expected = {-0.25, -0.245, -0.255, 0.75, -164.09, 163.585};
    ASSERT_EQ(result.value->samplesMv.size(), expected.size());
    // Worked example: -32768 × 0.005 = -163.84, minus 0.25 gives -164.09. The 1e-9 tolerance
    // absorbs rounding in scale × unit + offset.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(result.value->samplesMv[i], expected[i], 1e-9) << "sample " << i;
}

TEST(TsrWrite, RewritingFixtureReproducesItsBytes)
{
    const auto read = readTsrFile(kFixture);
    ASSERT_TRUE(read.ok()) << read.message;
    // The rewrite matches the file only if every header field is formatted as stored and each mV
    // value converts back to exactly its original stored unit.
    const auto written = writeTsr(read.value->header, read.value->samplesMv);
    ASSERT_TRUE(written.ok()) << written.message;
    EXPECT_EQ(*written.value, readAll(kFixture));
}

TEST(TsrWrite, CyrillicTextIsStoredAsWindows1251)
{
    TsrHeader h;
    h.lastName = "Иванов";
    h.measurementComment = "ёЁ №5 — ok";
    const auto written = writeTsr(h, {});
    ASSERT_TRUE(written.ok()) << written.message;
    EXPECT_EQ(headerLine(*written.value, 3), "\xC8\xE2\xE0\xED\xEE\xE2");
    // The literal is split after \xB9 because a hex escape would otherwise also consume the
    // following 5 as a hex digit.
    EXPECT_EQ(headerLine(*written.value, 13), "\xB8\xA8 \xB9" "5 \x97 ok");

    // Reading back must convert the single-byte text to UTF-8 equal to what was written.
    const auto read = readTsr(*written.value);
    ASSERT_TRUE(read.ok()) << read.message;
    EXPECT_EQ(read.value->header.lastName, "Иванов");
    EXPECT_EQ(read.value->header.measurementComment, "ёЁ №5 — ok");
}

struct RoundTripCase {
    TsrSampleType type;
    // The scale and offset go into the header; for Double samples they are written but not applied
    // to the values.
    double scale;
    double offset;
    std::vector<double> samplesMv;  // all representable in the type
};

class TsrRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(TsrRoundTrip, HeaderAndSamplesSurvive)
{
    const RoundTripCase& c = GetParam();
    TsrHeader h;
    h.personalNumber = -5;
    h.lastName = "Doe";
    h.secondName = "Line\r\nbreak";
    h.sex = 0;
    h.birthDate = "1970";
    h.stressIndex = -3;
    h.stateOfHealth = 4;
    h.start = {2021, 12, 31, 23, 59, 58};
    h.samplePeriodSec = 1.0 / 360.0;
    h.sampleType = c.type;
    h.scaleMvPerUnit = c.scale;
    h.offsetMv = c.offset;

    const auto written = writeTsr(h, c.samplesMv);
    ASSERT_TRUE(written.ok()) << written.message;
    const auto read = readTsr(*written.value);
    ASSERT_TRUE(read.ok()) << read.message;

    TsrHeader expected = h;
    // Both CR and LF become spaces, which is why one break turns into two blanks.
    expected.secondName = "Line  break";  // a line break would split the header
    expected.samplePeriodSec = read.value->header.samplePeriodSec;
    EXPECT_EQ(read.value->header, expected);
    EXPECT_NEAR(read.value->header.samplePeriodSec, 1.0 / 360.0, 1e-15);
    ASSERT_EQ(read.value->samplesMv.size(), c.samplesMv.size());
    for (std::size_t i = 0; i < c.samplesMv.size(); ++i)
        EXPECT_NEAR(read.value->samplesMv[i], c.samplesMv[i], 1e-9) << "sample " << i;
}

// The sample values sit at the ends of each type's range. For Byte, (-1.28 + 1.28) / 0.01 = 0 and
// (1.27 + 1.28) / 0.01 = 255. For SmallInt, (-32.268 - 0.5) / 0.001 = -32768 and (33.267 - 0.5) /
// 0.001 = 32767. Double carries ±1e300-scale values that pass through unscaled.
INSTANTIATE_TEST_SUITE_P(
    AllSampleTypes, TsrRoundTrip,
    testing::Values(RoundTripCase{TsrSampleType::Byte, 0.01, -1.28, {-1.28, 0.0, 0.01, 1.27}},
                    RoundTripCase{TsrSampleType::SmallInt, 0.001, 0.5, {-32.268, 0.5, 0.501, 33.267}},
                    RoundTripCase{TsrSampleType::Double, 2.0, 1.0,
                                  {-1e-300, 0.0, 3.141592653589793, -12345.678, 1e300}}),
    [](const testing::TestParamInfo<RoundTripCase>& info) {
        // The switch has no default, so the trailing "Unknown" covers any value outside the three
        // enumerators.
        switch (info.param.type) {
        case TsrSampleType::Byte: return std::string("Byte");
        case TsrSampleType::SmallInt: return std::string("SmallInt");
        case TsrSampleType::Double: return std::string("Double");
        }
        return std::string("Unknown");
    });

TEST(TsrWrite, IntegerSamplesRoundHalfToEvenAndClamp)
{
    struct Case {
        TsrSampleType type;
        double mV;
        double storedMv;  // scale 1, offset 0: the stored unit
    };
    // Ties round to even: 0.5→0, 1.5→2, 2.5→2, 3.5→4, -1.5→-2, while 2.4 rounds to 2. Out-of-range
    // values clamp to the type's ends: 32767 and -32768 for SmallInt, 0 and 255 for Byte.
    const Case cases[] = {
        {TsrSampleType::SmallInt, 0.5, 0},      {TsrSampleType::SmallInt, 1.5, 2},
        {TsrSampleType::SmallInt, 2.5, 2},      {TsrSampleType::SmallInt, -0.5, 0},
        {TsrSampleType::SmallInt, -1.5, -2},    {TsrSampleType::SmallInt, 2.4, 2},
        {TsrSampleType::SmallInt, 40000, 32767}, {TsrSampleType::SmallInt, -40000, -32768},
        {TsrSampleType::Byte, 2.5, 2},          {TsrSampleType::Byte, 3.5, 4},
        {TsrSampleType::Byte, -3, 0},           {TsrSampleType::Byte, 300, 255},
    };
    for (const Case& c : cases) {
        TsrHeader h;
        h.sampleType = c.type;
        // The default header is relied on to have scale 1 and offset 0, so the value read back
        // equals the stored integer unit.
        const auto read = readTsr(*writeTsr(h, std::vector<double>{c.mV}).value);
        ASSERT_TRUE(read.ok()) << read.message;
        EXPECT_EQ(read.value->samplesMv.at(0), c.storedMv) << "writing " << c.mV;
    }
}

TEST(TsrWrite, RejectsHeadersItCannotEncode)
{
    TsrHeader h;
    h.samplePeriodSec = 0.0;
    // The period is checked even when there are no samples to write.
    EXPECT_EQ(writeTsr(h, {}).error, TsrError::BadSamplePeriod);
    // Resetting to defaults isolates the next check to the scale alone.
    h = {};
    h.sampleType = TsrSampleType::SmallInt;
    h.scaleMvPerUnit = 0.0;
    EXPECT_EQ(writeTsr(h, std::vector<double>{1.0}).error, TsrError::BadScale);
    h.sampleType = TsrSampleType::Double;
    // A zero scale is rejected only for integer types; Double samples are stored without scaling.
    EXPECT_TRUE(writeTsr(h, std::vector<double>{1.0}).ok());
    // A missing parent directory must surface as CannotWrite.
    EXPECT_EQ(writeTsrFile("/nonexistent-dir/x.tsr", TsrHeader{}, {}).error, TsrError::CannotWrite);
}

TEST(TsrRead, SamplePeriodAcceptsCommaOrPoint)
{
    // 0.001953125 is 2^-9 and exact in binary, so 1/period is exactly 512 and EXPECT_EQ can
    // compare doubles. The padded form checks that surrounding blanks are trimmed.
    for (const char* period : {"0,001953125", "0.001953125", " 0,001953125 "}) {
        Lines lines = validLines();
        lines[14] = period;
        const auto read = readTsr(fileBytes(lines, int16Payload({1, 2})));
        ASSERT_TRUE(read.ok()) << period << ": " << read.message;
        EXPECT_EQ(1.0 / read.value->header.samplePeriodSec, 512.0) << period;
    }
}

TEST(TsrRead, SamplePeriodsAtTheEndsOfTheRateRange)
{
    // 0.02 s is 50 Hz and 0.00005 s is 20000 Hz, so both ends of the accepted rate range are
    // inclusive.
    for (const char* period : {"0.02", "0,00005"}) {
        Lines lines = validLines();
        lines[14] = period;
        const auto read = readTsr(fileBytes(lines, int16Payload({1, 2})));
        EXPECT_TRUE(read.ok()) << period << ": " << read.message;
    }
}

// The recorder writes the start with the locale's time separator, "." in some
// locales; the reader takes whatever single separator the time uses.
TEST(TsrRead, StartTimeWithTheLocaleTimeSeparator)
{
    // The two-digit year 09 must be read as 2009.
    for (const char* start : {"05.03.2009 14.07.33", "05.03.09 14.07.33", "05.03.2009 14:07:33"}) {
        Lines lines = validLines();
        lines[13] = start;
        const auto read = readTsr(fileBytes(lines, int16Payload({1, 2})));
        ASSERT_TRUE(read.ok()) << start << ": " << read.message;
        EXPECT_EQ(read.value->header.start, (TsrDateTime{2009, 3, 5, 14, 7, 33})) << start;
    }
}

TEST(TsrRead, ScaleAndOffsetApplyToIntegerSamplesOnly)
{
    Lines lines = validLines();
    // With scale 2 and offset 1, stored 3 reads as 3 × 2 + 1 = 7 and -4 as -4 × 2 + 1 = -7.
    lines[16] = "2";
    lines[17] = "1";

    lines[15] = "smallint";
    const auto smallint = readTsr(fileBytes(lines, int16Payload({3, -4})));
    ASSERT_TRUE(smallint.ok()) << smallint.message;
    EXPECT_EQ(smallint.value->samplesMv, (std::vector<double>{7.0, -7.0}));

    // An empty type line also selects Double, and its raw values come back unchanged despite scale
    // 2 and offset 1.
    for (const char* doubleType : {"double", ""}) {
        lines[15] = doubleType;
        const auto doubles = readTsr(fileBytes(lines, doublePayload({3.0, -4.25})));
        ASSERT_TRUE(doubles.ok()) << doubles.message;
        EXPECT_EQ(doubles.value->header.sampleType, TsrSampleType::Double);
        EXPECT_EQ(doubles.value->samplesMv, (std::vector<double>{3.0, -4.25}));
    }
}

TEST(TsrRead, LooseHeaderFields)
{
    Lines lines = validLines();
    lines[1] = "12";
    lines[5] = "abc";   // not a number: unset, not an error
    lines[6] = "NULL";
    lines[9] = "high";  // stress index falls back to 0
    // Single-digit day, month and hour and a two-digit year are accepted.
    lines[13] = "5.3.09 4:07:33";
    const auto read = readTsr(fileBytes(lines, int16Payload({0, 0})));
    ASSERT_TRUE(read.ok()) << read.message;
    const TsrHeader& h = read.value->header;
    EXPECT_EQ(h.personalNumber, 12);
    EXPECT_EQ(h.patientGroup, std::nullopt);
    EXPECT_EQ(h.sex, std::nullopt);
    EXPECT_EQ(h.stressIndex, 0);
    EXPECT_EQ(h.start, (TsrDateTime{2009, 3, 5, 4, 7, 33}));
    // The writer re-emits the start with zero padding and a four-digit year, whatever form it was
    // read from.
    EXPECT_EQ(headerLine(*writeTsr(h, {}).value, 14), "05.03.2009 04:07:33");
}

TEST(TsrRead, BadInputGivesItsError)
{
    struct Case {
        const char* name;
        Bytes bytes;
        TsrError error;
        const char* messagePart;
    };
    // The index is 1-based, like the line numbers in reader messages; the default payload matches
    // the header's count of 2.
    const auto withLine = [](int index, const char* text, Bytes payload = int16Payload({1, 2})) {
        Lines lines = validLines();
        lines[index - 1] = text;
        return fileBytes(lines, payload);
    };
    const Bytes valid = fileBytes(validLines(), int16Payload({1, 2}));
    std::size_t tenLinesSize = 0;
    std::string lfOnly;
    for (std::size_t i = 0; i < validLines().size(); ++i) {
        // The size covers the first ten lines plus two CRLF bytes each, so the cut falls exactly
        // after the tenth line end.
        tenLinesSize += i < 10 ? validLines()[i].size() + 2 : 0;
        // With bare LF the reader finds no CRLF at all, so it reports 0 complete lines rather than
        // a bad magic.
        lfOnly += validLines()[i] + "\n";
    }

    // Worked sizes: a count of 200 with 200 bytes holds 100 two-byte samples, 3 bytes hold one
    // whole sample, and a count near the int64 maximum reads only the 2 samples in the default
    // payload. Periods of 0.0201 s (about 49.75 Hz) and 0.0000499 s (about 20040 Hz) fall just
    // outside the range.
    const Case cases[] = {
        {"empty file", {}, TsrError::BadMagic, "bad magic"},
        {"other magic", withLine(1, "Tessaryn File v2"), TsrError::BadMagic, "bad magic"},
        {"text file", Bytes{'h', 'i', '\r', '\n'}, TsrError::BadMagic, "bad magic"},
        {"ten lines", Bytes(valid.begin(), valid.begin() + tenLinesSize), TsrError::TruncatedHeader,
         "header ends after 10 of 20"},
        {"LF line ends", Bytes(lfOnly.begin(), lfOnly.end()), TsrError::TruncatedHeader, "after 0 of 20"},
        {"start time text", withLine(14, "yesterday"), TsrError::BadStartTime, "header line 14"},
        {"no 30 February", withLine(14, "30.02.2009 10:00:00"), TsrError::BadStartTime, "line 14"},
        {"hour 24", withLine(14, "01.02.2009 24:00:00"), TsrError::BadStartTime, "line 14"},
        {"three-digit year", withLine(14, "01.02.209 10:00:00"), TsrError::BadStartTime, "line 14"},
        {"two time separators", withLine(14, "01.02.2009 10.00:00"), TsrError::BadStartTime, "line 14"},
        {"period text", withLine(15, "fast"), TsrError::BadSamplePeriod, "header line 15: bad sample period"},
        {"period zero", withLine(15, "0"), TsrError::BadSamplePeriod, "line 15"},
        {"period negative", withLine(15, "-0,002"), TsrError::BadSamplePeriod, "line 15"},
        {"period infinite", withLine(15, "inf"), TsrError::BadSamplePeriod, "line 15"},
        {"period nan", withLine(15, "nan"), TsrError::BadSamplePeriod, "line 15"},
        // Periods of no ECG rate: they would size the resampler's and the engine's buffers.
        {"period 1e9 s", withLine(15, "1e9"), TsrError::BadSamplePeriod, "not of a rate within 50-20000 Hz"},
        {"period 3 s", withLine(15, "3"), TsrError::BadSamplePeriod, "not of a rate within"},
        {"period below 50 Hz", withLine(15, "0,0201"), TsrError::BadSamplePeriod, "not of a rate within"},
        {"period above 20 kHz", withLine(15, "0.0000499"), TsrError::BadSamplePeriod, "not of a rate within"},
        {"period 1e-308 s", withLine(15, "1e-308"), TsrError::BadSamplePeriod, "not of a rate within"},
        {"subnormal period", withLine(15, "4.9e-324"), TsrError::BadSamplePeriod, "not of a rate within"},
        {"sample type", withLine(16, "xyz"), TsrError::UnknownSampleType, "unknown sample type 'xyz'"},
        {"scale", withLine(17, "1.2.3"), TsrError::BadScale, "header line 17"},
        {"offset empty", withLine(18, ""), TsrError::BadOffset, "header line 18"},
        {"count text", withLine(20, "two"), TsrError::BadSampleCount, "header line 20"},
        {"count negative", withLine(20, "-1"), TsrError::BadSampleCount, "negative"},
        {"count overflows", withLine(20, "99999999999999999999"), TsrError::BadSampleCount, "line 20"},
        {"truncated data", withLine(20, "200", Bytes(200, 0)), TsrError::TruncatedData,
         "file ends after 100 of 200 samples"},
        {"half a sample", withLine(20, "2", Bytes(3, 0)), TsrError::TruncatedData, "after 1 of 2"},
        {"count lies", withLine(20, "9223372036854775807"), TsrError::TruncatedData, "after 2 of"},
    };
    // EXPECT rather than ASSERT lets every case report, not just the first failure.
    for (const Case& c : cases) {
        const auto result = readTsr(c.bytes);
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_NE(result.message.find(c.messagePart), std::string::npos)
            << c.name << ": " << result.message;
    }
}

TEST(TsrRead, MissingFileCannotOpen)
{
    const auto result = readTsrFile(std::filesystem::path(SOURCE_DIR) / "tests/data/tsr_missing.tsr");
    EXPECT_EQ(result.error, TsrError::CannotOpen);
    EXPECT_NE(result.message.find("cannot open"), std::string::npos);
}

TEST(TsrHalveOneMsRate, KeepsEvenSamplesAtTwoMs)
{
    TsrSignal odd;
    odd.header.samplePeriodSec = 0.001;
    odd.samplesMv = {0, 1, 2, 3, 4, 5, 6};  // 2k+1 samples, k = 3
    // At a 1 ms period only even indices survive and half the count is kept: 7 samples give
    // indices 0, 2 and 4, so index 6 is dropped.
    halveOneMsRate(odd);
    EXPECT_EQ(odd.samplesMv, (std::vector<double>{0, 2, 4}));
    EXPECT_EQ(odd.header.samplePeriodSec, 0.002);

    TsrSignal nearlyOneMs = odd;
    // A period this close to 1 ms is still halved, so {9, 8} becomes {9}.
    nearlyOneMs.header.samplePeriodSec = 0.0010000004;
    nearlyOneMs.samplesMv = {9, 8};
    halveOneMsRate(nearlyOneMs);
    EXPECT_EQ(nearlyOneMs.samplesMv, (std::vector<double>{9}));

    TsrSignal twoMs;
    twoMs.header.samplePeriodSec = 0.002;
    twoMs.samplesMv = {0, 1, 2, 3};
    // At 2 ms neither the samples nor the period change.
    halveOneMsRate(twoMs);
    EXPECT_EQ(twoMs.samplesMv.size(), 4u);
    EXPECT_EQ(twoMs.header.samplePeriodSec, 0.002);
}
