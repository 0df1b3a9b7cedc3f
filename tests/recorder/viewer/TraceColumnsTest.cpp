// Pixel columns kept between frames must be exactly the columns a fresh screen would
// bin, whatever order the samples arrived in, and must not read finished columns again.
#include "recorder/ui/viewer/TraceColumns.h"
#include "recorder/ui/viewer/SignalViewModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace kelvor {
namespace {

// Tests that TTraceColumns, fed frame by frame from a growing sample source, bins the same pixel
// columns as one update over the final screen. TRing plays that source: Fetch hands out samples
// only below Available and adds each one returned to Read, so tests can bound how much the columns
// re-read. Further cases check that gap samples split the line, that a column still short of
// samples is binned again once they arrive, and that a view moved left of the held columns is
// fetched in full.
struct TRing {
    std::vector<std::int32_t> Samples;
    std::int64_t Available = 0;  // like a live ring: only what arrived
    std::int64_t Read = 0;
    TTraceColumns::TFetch Fetch()
    {
        // Returns fewer than n samples when the range runs past Available; negative indices yield
        // cViewOutOfSignal, as before the signal's start.
        return [this](std::int64_t a, std::int64_t n) {
            std::vector<std::int32_t> out;
            for (std::int64_t i = a; i < a + n && i < Available; ++i)
                out.push_back(i < 0 ? cViewOutOfSignal : Samples[std::size_t(i)]);
            Read += std::int64_t(out.size());
            return out;
        };
    }
};

// A slow sine of amplitude 800 plus a faster ripple of 300, so columns hold varied minima and
// maxima.
std::vector<std::int32_t> Wave(std::int64_t n)
{
    std::vector<std::int32_t> v;
    for (std::int64_t i = 0; i < n; ++i)
        v.push_back(std::int32_t(std::lround(800.0 * std::sin(double(i) * 0.037) + 300.0 * std::sin(double(i) * 0.41))));
    return v;
}

void ExpectSameColumns(const TTraceColumns& a, const TTraceColumns& b, std::int64_t from, std::int64_t to)
{
    for (std::int64_t c = from; c < to; ++c) {
        // ASSERT on HasData ends only this helper, not the whole test.
        const auto x = a.At(c), y = b.At(c);
        ASSERT_EQ(x.HasData, y.HasData) << "column " << c;
        if (!x.HasData)
            continue;
        EXPECT_EQ(x.First, y.First) << "column " << c;
        EXPECT_EQ(x.Min, y.Min) << "column " << c;
        EXPECT_EQ(x.Max, y.Max) << "column " << c;
        EXPECT_EQ(x.LeadingGap, y.LeadingGap) << "column " << c;
        EXPECT_EQ(x.TrailingGap, y.TrailingGap) << "column " << c;
    }
}

TEST(TraceColumns, LiveFramesBinTheSameColumnsAsOneScreenAndReadEachSampleAboutOnce)
{
    const double pps = 0.0892857;  // 25 mm/s at 1000 Hz on 0.28 mm pixels
    const double ppu = 0.0371;
    const std::int64_t screen = 15000, total = 60000;
    TRing live;
    live.Samples = Wave(total);
    live.Samples[20000] = cViewOutOfSignal;  // a lost sample stays a gap
    for (std::int64_t i = 31000; i < 31400; ++i)
        live.Samples[std::size_t(i)] = cViewOutOfSignalAlt;
    TTraceColumns cols;
    cols.Reset(pps, ppu);
    // Frames of 50 ms; the screen ends at the newest sample and may start before 0.
    for (std::int64_t now = 50; now <= total; now += 50) {
        live.Available = now;
        // In the first frames start is negative; from clamps it to 0, so only existing samples are
        // asked for.
        const std::int64_t start = now - screen;
        const std::int64_t from = std::max<std::int64_t>(0, start);
        cols.Update(from, now - from, live.Fetch());
    }
    // Each frame reads its new samples and the one column still filling (12 samples).
    EXPECT_LE(live.Read, total + (total / 50) * 13) << "finished columns are not read again";

    TRing whole;
    whole.Samples = live.Samples;
    whole.Available = total;
    TTraceColumns once;
    once.Reset(pps, ppu);
    once.Update(total - screen, screen, whole.Fetch());
    // Starts one column after the screen's first, which the screen start can cut, and ends at the
    // newest sample's column.
    ExpectSameColumns(cols, once, TTraceColumns::ColumnOf(total - screen, pps) + 1,
                      TTraceColumns::ColumnOf(total - 1, pps) + 1);
}

TEST(TraceColumns, GapsBreakTheLineOnlyWhereTheyAre)
{
    // Two samples per column: [0,1] [2,3] [4,5] [6,7].
    TRing r;
    r.Samples = {10, 20, 30, cViewOutOfSignal, cViewOutOfSignal, cViewOutOfSignal, 70, 80};
    r.Available = 8;
    TTraceColumns c;
    c.Reset(0.5, 1.0);
    c.Update(0, 8, r.Fetch());
    EXPECT_TRUE(TTraceColumns::Joined(c.At(0), c.At(1)));
    EXPECT_EQ(c.At(1).Min, 30);
    // Column 1 holds 30 and one gap sample, so its line ends there.
    EXPECT_TRUE(c.At(1).TrailingGap);
    EXPECT_FALSE(c.At(2).HasData) << "a column of gaps has no line";
    EXPECT_TRUE(c.At(3).HasData);
    // Column 2 has no data, so the line does not bridge columns 1 and 3.
    EXPECT_FALSE(TTraceColumns::Joined(c.At(1), c.At(3)));
    EXPECT_EQ(c.At(3).First, 70);
    EXPECT_EQ(c.At(3).Max, 80);
}

TEST(TraceColumns, AColumnStillFillingIsBinnedAgainWhenItsSamplesArrive)
{
    TRing r;
    r.Samples = {5, -9, 40, 1, 2, 3};
    TTraceColumns c;
    c.Reset(1.0 / 3.0, 1.0);  // three samples per column
    r.Available = 2;
    // Only samples 0 and 1 exist, so column 0 has 5 and -9 and stays unfinished.
    c.Update(0, 6, r.Fetch());
    EXPECT_EQ(c.At(0).Max, 5);
    EXPECT_EQ(c.FinishedEnd(), 0) << "its third sample is missing";
    r.Available = 6;
    // The same range again rebins column 0 with 40 and finishes column 1.
    c.Update(0, 6, r.Fetch());
    EXPECT_EQ(c.At(0).Min, -9);
    EXPECT_EQ(c.At(0).Max, 40);
    EXPECT_EQ(c.At(1).First, 1);
    EXPECT_EQ(c.FinishedEnd(), 2);
}

TEST(TraceColumns, AViewLeftOfTheHeldColumnsStartsOver)
{
    TRing r;
    r.Samples = Wave(1000);
    r.Available = 1000;
    TTraceColumns c;
    c.Reset(0.25, 0.5);
    c.Update(500, 400, r.Fetch());
    // Cleared so only the second update's reads are counted.
    r.Read = 0;
    c.Update(100, 400, r.Fetch());
    // All 400 samples of 100..500 are fetched, and the columns held for 500..900 are dropped.
    EXPECT_EQ(r.Read, 400) << "paging back reads its whole screen";
    EXPECT_TRUE(c.At(TTraceColumns::ColumnOf(100, 0.25)).HasData);
    EXPECT_FALSE(c.At(TTraceColumns::ColumnOf(800, 0.25)).HasData);
}

}  // namespace
}  // namespace kelvor
