// One lead resampled to 512 Hz into a .tsr file the analysis application opens.
#include "recorder/files/TsrRecordFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numeric>

using namespace kelvor;

// In every case below the stored count is held × 512 / rate, rounded down, less 10; for example,
// 2500 samples at 250 Hz give 5120 − 10 = 5110. Input shorter than about ten outputs gives a
// negative count: 2 samples give 4 − 10 = −6. Whatever rate is set, the file reports 512 Hz and
// one channel.
TEST(TsrRecordFile, CountsFollowTheHeldSamples)
{
    struct Case {
        std::size_t held;
        int rate;
        std::int64_t stored, length;
    };
    for (const Case& c : std::vector<Case>{{2500, 250, 5110, 5118},
                                          {10000, 1000, 5110, 5118},
                                          {2, 250, -6, 2},
                                          {0, 250, -10, 0},
                                          {1, 1000, -10, 0}}) {
        SCOPED_TRACE(c.held);
        EXPECT_EQ(TTsrRecordFile::StoredCount(c.held, c.rate), c.stored);
        TTsrRecordFile f("unused.tsr");
        f.SetEcgMeasFreq(c.rate);
        f.AddEcgChannelData({std::vector<std::int32_t>(c.held, 5)}, 0, 0);
        EXPECT_EQ(f.EcgLength(), c.length);
        EXPECT_EQ(f.EcgMeasFreq(), 512);
        EXPECT_EQ(f.EcgChannelCount(), 1);
    }
}

TEST(TsrRecordFile, ResamplesSecondBySecondBetweenNeighbours)
{
    // 250 Hz: input sample k = 1000 * k - 77 (k < 251), so a = s_j div 50 toward zero.
    std::vector<std::int32_t> held(2500);
    for (std::size_t k = 0; k < held.size(); ++k)
        held[k] = std::int32_t(1000 * k) - 77;
    held[3] = 2000000;   // clamps to 32767 at output 6, which lies on sample 3
    held[4] = -4000000;  // and -32768 at output 8
    const auto out = TTsrRecordFile::Resample(held, 250, 5110);
    ASSERT_EQ(out.size(), 5110u);
    // Integer division truncates toward zero, so −77 / 50 gives −1. Every expected output is built
    // from inputs scaled down by this step.
    const auto div50 = [&](std::size_t k) { return std::int64_t(held[k] / 50); };
    EXPECT_EQ(out[0], div50(0));                                        // -1
    // Output i sits at input position i × 250 / 512. Output 1 falls at 0.488, between samples 0
    // and 1, and the interpolated value is then truncated.
    EXPECT_EQ(out[1], std::trunc(div50(0) + (div50(1) - div50(0)) * 250.0 / 512));
    EXPECT_EQ(out[2], std::trunc(div50(0) + (div50(1) - div50(0)) * 500.0 / 512));
    // Output 3 falls at 1.465, so j = 1 with a fraction of 0.465.
    EXPECT_EQ(out[3], std::trunc(div50(1) + (div50(2) - div50(1)) * (3 * 250.0 / 512 - 1)));
    EXPECT_EQ(out[256], div50(125));  // 0.5 s lies exactly on input sample 125
    EXPECT_EQ(out[511], std::trunc(div50(249) + (div50(250) - div50(249)) * (511 * 250.0 / 512 - 249)));
    EXPECT_EQ(out[512], div50(250));  // the next second starts on the last sample of this one
    // Output 513 uses the same fraction as output 1. The phase restarts at each whole second
    // instead of carrying the rounding error of 250/512 onward.
    EXPECT_EQ(out[513], std::trunc(div50(250) + (div50(251) - div50(250)) * 250.0 / 512));
    // Asking for only 9 outputs is enough to reach the two clamped samples.
    const auto clamped = TTsrRecordFile::Resample(held, 250, 9);
    EXPECT_EQ(clamped[6], 32767);   // t = 6/512 s: j = 2, from 38 toward 40000, past the top
    EXPECT_EQ(clamped[8], -32768);  // t = 8/512 s: j = 3, from 40000 toward -80000

    // The last, shorter second: 2500 samples give 9 x 512 + 509 outputs before the cut to N.
    EXPECT_EQ(TTsrRecordFile::Resample(held, 250, 100000).size(), 9u * 512 + 509);
}

TEST(TsrRecordFile, SampleOnAnInputInstantIsNotInterpolated)
{
    // At 256 Hz every even output lies on an input sample.
    std::vector<std::int32_t> held(600);
    // The values run from −51900 to 51727 in steps of 173. Most are not multiples of 50, so the
    // check also pins truncation toward zero for negative values.
    std::iota(held.begin(), held.end(), -300);
    for (auto& v : held)
        v *= 173;
    const auto out = TTsrRecordFile::Resample(held, 256, 1000);
    for (std::size_t i = 0; i < 1000; i += 2)
        ASSERT_EQ(out[i], held[i / 2] / 50) << i;
}

TEST(TsrRecordFile, HeaderLinesFollowTheRecorderLayoutAndTheLocale)
{
    const tessaryn::TsrDateTime start{2009, 3, 5, 14, 7, 33};
    const std::vector<std::string> dot = {"Tessaryn File v1", "NULL", "", "", "", "NULL", "NULL", "NULL", "", "0",
                                          "3", "0", "", "05.03.09 14:07:33", "0.001953125", "smallint",
                                          "0.000244140625", "0.000000000", "-----", "5110"};
    EXPECT_EQ(TTsrRecordFile::HeaderLines(start, 204800.0, 5110, {'.', ":"}), dot);
    const auto comma = TTsrRecordFile::HeaderLines(start, 204800.0, 5110, {',', "."});
    // With a comma as the decimal mark, the time separator becomes a dot as well.
    EXPECT_EQ(comma[13], "05.03.09 14.07.33");
    EXPECT_EQ(comma[16], "0,000244140625");
    // A one-millivolt value of 1000 gives 50 / 1000, printed with twelve decimals.
    EXPECT_EQ(TTsrRecordFile::HeaderLines(start, 1000.0, 1, {'.', ":"})[16], "0.050000000000");
}

TEST(TsrRecordFile, SavedFileOpensInTheAnalysisReader)
{
    // The directory name includes the process id, so concurrent test runs write to separate
    // directories.
    const auto dir = std::filesystem::temp_directory_path() / ("tsr_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "F_1.tsr";

    TTsrRecordFile f(path);
    f.SetEcgMeasFreq(250);
    f.SetOneMillivoltValue(204800.0);
    f.SetStartRecordTime({2024, 12, 31, 23, 59, 58});
    f.SetLocale({'.', ":"});
    std::vector<std::int32_t> second(250);
    for (int s = 0; s < 10; ++s) {
        for (int k = 0; k < 250; ++k)
            second[std::size_t(k)] = std::int32_t(204800 * std::sin(0.05 * (250 * s + k)));
        f.AddEcgChannelData({second, second}, 250 * s, 250);
    }
    ASSERT_TRUE(f.Save());

    const auto read = tessaryn::readTsrFile(path);
    ASSERT_TRUE(read.ok()) << read.message;
    const auto& h = read.value->header;
    EXPECT_EQ(h.start, (tessaryn::TsrDateTime{2024, 12, 31, 23, 59, 58}));
    EXPECT_DOUBLE_EQ(1.0 / h.samplePeriodSec, 512.0);
    EXPECT_EQ(h.sampleType, tessaryn::TsrSampleType::SmallInt);
    // This scale is the 50 / 204800 of the header line, read back.
    EXPECT_DOUBLE_EQ(h.scaleMvPerUnit, 1.0 / 4096);
    // Ten seconds at 250 Hz store 5110 samples, as in the count test.
    ASSERT_EQ(read.value->samplesMv.size(), 5110u);
    // Within 1/4096 mV plus the interpolation step of a 0.05 rad/sample sine.
    for (std::size_t i = 0; i < 5110; ++i)
        ASSERT_NEAR(read.value->samplesMv[i], std::sin(0.05 * 250.0 * double(i) / 512), 0.002) << i;

    // Four samples at 250 Hz give 8 − 10 = −2 stored samples, so the save must fail and leave no
    // file behind.
    TTsrRecordFile tooShort(dir / "short.tsr");
    tooShort.SetEcgMeasFreq(250);
    tooShort.AddEcgChannelData({std::vector<std::int32_t>(4, 1)}, 0, 4);
    EXPECT_FALSE(tooShort.Save());
    EXPECT_FALSE(std::filesystem::exists(dir / "short.tsr"));
    std::filesystem::remove_all(dir);
}
