/*
 * Checks readMarvolen on hand-built files. Each has a 32-byte header with the magic M V, a BCD
 * start time, a signed 16-bit header length, a format byte (low nibble the format, high nibble the
 * gain), the patient number, bits per sample and version. Data follow from byte 32 in five-byte
 * groups holding four 10-bit samples. Samples are centred on 512 and scaled to mV, and a mean is
 * inserted between neighbours, so N file samples become 2N - 1. Opening files and the user's
 * failure texts are checked as well.
 */
#include "analysis/core/files/MarvolenFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tessaryn;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Header of a partner file recorded 05.03.2009 14:07 for patient 12345, gain 1,
// header length 32; bytes the reader ignores are left 0.
Bytes header()
{
    Bytes h(32, 0);
    h[0] = 'M';
    h[1] = 'V';
    h[4] = 0x14;  // hour 14
    h[5] = 0x07;  // minute 07
    h[6] = 0x05;  // day 05
    h[7] = 0x03;  // month 03
    h[8] = 0x09;  // year 2009
    h[13] = 32;   // header length, low byte
    h[14] = 0;
    h[15] = 0x02;  // format 2, gain nibble 0
    h[16] = 0x39;  // patient 12345 = 0x3039
    h[17] = 0x30;
    h[19] = 10;  // bits per sample
    h[20] = 1;   // version
    return h;
}

// Two groups of four 10-bit samples; units (value - 512):
//   group 1: 0, -512, 511, -128   high bits 2, 0, 3, 1 -> b4 = 10 00 11 01
//   group 2: 16, -1, 1, 256       high bits 2, 1, 2, 3 -> b4 = 10 01 10 11
const Bytes kTwoGroups = {0x00, 0x00, 0xFF, 0x80, 0x8D,
                          0x10, 0xFF, 0x01, 0x00, 0x9B};

Bytes cut(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

Bytes file(Bytes head, const Bytes& data)
{
    head.insert(head.end(), data.begin(), data.end());
    return head;
}

}  // namespace

// Tracing group 1: the fifth byte 0x8D gives top bits 2, 0, 3, 1 for samples one to four. Sample
// three is therefore 3 × 256 + 0xFF = 1023, that is 511 units. The means also bridge groups: -128
// and 16 give -56.
TEST(MarvolenRead, TwoGroupsGiveFifteenSamplesAt512Hz)
{
    const auto r = readMarvolen(file(header(), kTwoGroups));
    ASSERT_TRUE(r.ok()) << r.message;
    const MarvolenRecording& rec = *r.value;
    EXPECT_EQ(rec.start, (TsrDateTime{2009, 3, 5, 14, 7, 0}));
    EXPECT_EQ(rec.patientNumber, 12345);
    EXPECT_EQ(rec.gain, 1);
    EXPECT_EQ(rec.fileSamples, 8u);
    EXPECT_EQ(rec.samplePeriodSec, 1.0 / 512.0);
    // File samples with the mean of each neighbouring pair between them, in units.
    const std::vector<double> units = {0, -256, -512, -0.5, 511, 191.5, -128, -56,
                                       16, 7.5, -1, 0, 1, 128.5, 256};
    ASSERT_EQ(rec.samplesMv.size(), units.size());
    for (std::size_t i = 0; i < units.size(); ++i)
        EXPECT_EQ(rec.samplesMv[i], units[i] * 0.0048828125) << "sample " << i;
}

TEST(MarvolenRead, OnlyTheHighNibbleOneDoublesTheGain)
{
    // One group whose first sample is the largest 10-bit value, 1023.
    const Bytes group = {0xFF, 0x00, 0x00, 0x00, 0xC0 | 0x20 | 0x08 | 0x02};
    const struct {
        std::uint8_t formatByte;
        int gain;
    } cases[] = {{0x02, 1}, {0x12, 2}, {0x22, 1}, {0xF2, 1}};
    for (const auto& c : cases) {
        Bytes h = header();
        h[15] = c.formatByte;
        const auto r = readMarvolen(file(h, group));
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(r.value->gain, c.gain) << int(c.formatByte);
        EXPECT_EQ(r.value->samplesMv[0], 511 * 0.0048828125 * c.gain) << int(c.formatByte);
    }
    Bytes h = header();
    h[15] = 0x12;
    // 511 units × 0.0048828125 × 2 = 4.990234375 mV.
    EXPECT_NEAR(readMarvolen(file(h, group)).value->samplesMv[0], 4.99, 0.001);
}

// Damage found by the header checks gets its code in the order the checks are made;
// the rest of the header stays valid in every case but the one named.
TEST(MarvolenRead, DamagedHeaderGivesItsCode)
{
    // with changes one header byte and withTwo changes two; both keep the ten data bytes, so the
    // file stays 42 bytes long.
    const auto with = [](std::size_t at, std::uint8_t v) {
        Bytes h = header();
        h[at] = v;
        return file(h, kTwoGroups);
    };
    const auto withTwo = [](std::size_t a, std::uint8_t va, std::size_t b, std::uint8_t vb) {
        Bytes h = header();
        h[a] = va;
        h[b] = vb;
        return file(h, kTwoGroups);
    };
    // The paired faults fix the check order: magic before version, version before bits, header
    // length before format, and format before bits. A header length equal to the file size (42) or
    // beyond it (50, 1056) is refused. A length of 40 is accepted but leaves only 2 data bytes, so
    // no whole group.
    const struct {
        const char* name;
        Bytes bytes;
        MarvolenError error;
    } cases[] = {
        {"empty", {}, MarvolenError::TooShort},
        {"header cut to 31 bytes", cut(header(), 31), MarvolenError::TooShort},
        {"magic MW", with(1, 'W'), MarvolenError::BadMagic},
        {"magic and version bad", withTwo(0, 'X', 20, 2), MarvolenError::BadMagic},
        {"version 2", with(20, 2), MarvolenError::BadVersion},
        {"version and bits bad", withTwo(20, 0, 19, 12), MarvolenError::BadVersion},
        {"header length = file size", with(13, 42), MarvolenError::BadHeaderLength},
        {"header length 1056", withTwo(13, 0x20, 14, 0x04), MarvolenError::BadHeaderLength},
        {"header length and format bad", withTwo(13, 50, 15, 0x03), MarvolenError::BadHeaderLength},
        {"format 3", with(15, 0x13), MarvolenError::BadFormat},
        {"format and bits bad", withTwo(15, 0x00, 19, 8), MarvolenError::BadFormat},
        {"12 bits", with(19, 12), MarvolenError::BadBitsPerSample},
        {"minute 0x1A", with(5, 0x1A), MarvolenError::BadStartTime},
        {"hour 24", with(4, 0x24), MarvolenError::BadStartTime},
        {"month 13", with(7, 0x13), MarvolenError::BadStartTime},
        {"30 February", withTwo(6, 0x30, 7, 0x02), MarvolenError::BadStartTime},
        {"four data bytes", file(header(), {1, 2, 3, 4}), MarvolenError::NoSamples},
        {"header length 40 leaves 2 bytes", with(13, 40), MarvolenError::NoSamples},
    };
    for (const auto& c : cases) {
        const auto r = readMarvolen(c.bytes);
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name << ": " << r.message;
        EXPECT_FALSE(r.message.empty()) << c.name;
    }
}

TEST(MarvolenRead, FebruaryTheTwentyNinthOfALeapYearIsAValidStart)
{
    Bytes h = header();
    // BCD 0x24 is the year 2024, a leap year, so day 0x29 of month 0x02 passes the date check that
    // refuses 30 February.
    h[6] = 0x29;
    h[7] = 0x02;
    h[8] = 0x24;
    const auto r = readMarvolen(file(h, kTwoGroups));
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.value->start, (TsrDateTime{2024, 2, 29, 14, 7, 0}));
}

// The data are read from byte 32 for (file size - header length) bytes, never past
// the end of the file, and only whole groups of five bytes count.
TEST(MarvolenRead, DataAreBoundedByTheHeaderLengthAndTheFile)
{
    // With the 42-byte file, a header length of 37 leaves 5 data bytes, one group. Lengths 0, -100
    // and -32768 ask for 42 bytes or more and are cut to the 10 present. Four extra trailing bytes
    // make no group.
    const struct {
        const char* name;
        std::uint8_t lengthLow, lengthHigh;
        std::size_t extraBytes;
        std::size_t fileSamples;
    } cases[] = {
        {"header length 32", 32, 0, 0, 8},
        {"partial group after two", 32, 0, 4, 8},
        {"header length 37: one group", 37, 0, 0, 4},
        {"header length 0", 0, 0, 0, 8},
        {"header length -100", 0x9C, 0xFF, 0, 8},
        {"header length -32768", 0x00, 0x80, 0, 8},
    };
    for (const auto& c : cases) {
        Bytes h = header();
        h[13] = c.lengthLow;
        h[14] = c.lengthHigh;
        Bytes bytes = file(h, kTwoGroups);
        bytes.insert(bytes.end(), c.extraBytes, 0x55);
        const auto r = readMarvolen(bytes);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.message;
        EXPECT_EQ(r.value->fileSamples, c.fileSamples) << c.name;
        // The last output sample is the last file sample: 256 after two groups or -128 after one.
        ASSERT_EQ(r.value->samplesMv.size(), 2 * c.fileSamples - 1) << c.name;
        EXPECT_EQ(r.value->samplesMv.back(), (c.fileSamples == 8 ? 256 : -128) * 0.0048828125) << c.name;
    }
}

TEST(MarvolenRead, FilesThatCannotBeReadAreNamed)
{
    // The missing-file message must include the path. A directory path opens no file either.
    const auto missing = readMarvolenFile("/nonexistent/a.ecg");
    EXPECT_EQ(missing.error, MarvolenError::CannotOpen);
    EXPECT_NE(missing.message.find("/nonexistent/a.ecg"), std::string::npos);
    EXPECT_EQ(readMarvolenFile(std::filesystem::temp_directory_path()).error, MarvolenError::CannotOpen);
}

TEST(MarvolenRead, FailureTextsForTheUser)
{
    // Format failures share one text ending with the path and a bracketed code: 2 for BadMagic and
    // 6 for BadBitsPerSample. CannotOpen has its own text naming the file.
    EXPECT_EQ(marvolenFailureText("/in/x.ecg", MarvolenError::BadMagic),
              "Неизвестный формат данных./in/x.ecg [2]");
    EXPECT_EQ(marvolenFailureText("/in/x.ecg", MarvolenError::BadBitsPerSample),
              "Неизвестный формат данных./in/x.ecg [6]");
    EXPECT_EQ(marvolenFailureText("/in/x.ecg", MarvolenError::CannotOpen), "Не удаётся открыть файл /in/x.ecg");
}
