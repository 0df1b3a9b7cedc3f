// The viewer's arithmetic without a display: screen length, steps of speed and gain,
// page modes and the channels of a page, wall-clock texts, the ruler's and the strip's
// tick periods, and the strip's bins and value axis.
#include "recorder/ui/viewer/SignalViewModel.h"

#include <gtest/gtest.h>

using namespace kelvor;

TEST(SignalViewModel, ScreenHoldsWidthTimesRateTimesPaperLength)
{
    EXPECT_EQ(SamplesPerScreen(1000, 250, 1000), 2800);  // 11.2 s at 25 mm/s
    EXPECT_EQ(SamplesPerScreen(1000, 250, LineTimeLengthOfSpeedStep(2)), 1400);  // 50 mm/s
    EXPECT_EQ(SamplesPerScreen(1000, 1, 1000), 11);  // no source: rate 1
    EXPECT_EQ(SamplesPerScreen(0, 250, 1000), 0);
    EXPECT_EQ(SamplesPerScreen(1000, 0, 1000), 0);
    EXPECT_DOUBLE_EQ(EffectiveRate(nullptr), 1.0);
}

TEST(SignalViewModel, SpeedAndGainStepsGiveTheirScales)
{
    struct TRow {
        int k, lineMs;
        double mmPerSec, mmPerMv, msPerPx, uvPerPx;
    };
    const TRow rows[] = {
        {-1, 4000, 6.25, 2.5, 44.8, 112}, {0, 2000, 12.5, 5, 22.4, 56}, {1, 1000, 25, 10, 11.2, 28},
        {2, 500, 50, 20, 5.6, 14},        {3, 250, 100, 40, 2.8, 7},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.k);
        EXPECT_EQ(LineTimeLengthOfSpeedStep(r.k), r.lineMs);
        EXPECT_DOUBLE_EQ(SpeedMmPerSec(r.k), r.mmPerSec);
        EXPECT_DOUBLE_EQ(GainMmPerMv(r.k), r.mmPerMv);
        EXPECT_NEAR(TimeMeasureMsPerPixel(r.k), r.msPerPx, 1e-9);
        EXPECT_NEAR(AmpMeasureUvPerPixel(r.k), r.uvPerPx, 1e-9);
    }
    EXPECT_EQ(StepNumberText(6.25), "6.25");
    EXPECT_EQ(StepNumberText(25), "25");
    // Samples per 25 mm fill 25 / 0.28 pixels; one millivolt at gain step 1 fills 10 mm.
    EXPECT_NEAR(PixelsPerSample(250, 1000) * 250, 25 / 0.28, 1e-9);
    EXPECT_NEAR(PixelsPerUnit(1, 204800) * 204800, 10 / 0.28, 1e-9);
    EXPECT_EQ(PixelsPerUnit(1, 0), 0.0);
}

TEST(SignalViewModel, PositionTextsRoundUpPastSixHundredMilliseconds)
{
    const QDateTime start(QDate(2026, 3, 1), QTime(10, 59, 59, 0));
    struct TRow {
        std::int64_t position;  // at 1000 Hz
        int level;
        const char* text;
    };
    const TRow rows[] = {
        {700, 2, "11:00:00"},    // carries into minutes and hours
        {600, 2, "10:59:59"},    // exactly 600 ms stays
        {601, 2, "11:00:00"},
        {0, 0, "10"},           {0, 1, "10:59"},        {0, -1, "59"},
        {0, -2, "59:59"},       {0, -3, "10:59:59"},
        {3600 * 13 * 1000 + 1000, -3, "00:00:00"},  // hours wrap at 24
        {-1000, 2, "10:59:58"},                      // live data before the start
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.position);
        EXPECT_EQ(TimeStrOfPosition(start, 1000, r.position, r.level), r.text);
    }
    // 0.7 s at 250 Hz.
    EXPECT_EQ(TimeStrOfPosition(start, 250, 175, 2), "11:00:00");
}

TEST(SignalViewModel, PageModeFallsBackToWhatTheChannelsAllow)
{
    struct TRow {
        int channels;
        TEcgViewMode all, six, three;
        bool offerAll, offerSix, offerThree, offerOne;
    };
    const TRow rows[] = {
        {0, evmOne, evmOne, evmOne, false, false, false, false},
        {1, evmOne, evmOne, evmOne, false, false, false, true},
        {2, evmThree, evmThree, evmThree, false, false, true, true},
        {3, evmThree, evmThree, evmThree, false, false, true, true},
        {4, evmSix, evmSix, evmThree, false, true, true, true},
        {6, evmSix, evmSix, evmThree, false, true, true, true},
        {7, evmAll, evmSix, evmThree, true, true, true, true},
        {12, evmAll, evmSix, evmThree, true, true, true, true},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.channels);
        EXPECT_EQ(EffectiveViewMode(evmAll, r.channels), r.all);
        EXPECT_EQ(EffectiveViewMode(evmSix, r.channels), r.six);
        EXPECT_EQ(EffectiveViewMode(evmThree, r.channels), r.three);
        EXPECT_EQ(EffectiveViewMode(evmOne, r.channels), evmOne);
        EXPECT_EQ(ViewModeOffered(evmAll, r.channels), r.offerAll);
        EXPECT_EQ(ViewModeOffered(evmSix, r.channels), r.offerSix);
        EXPECT_EQ(ViewModeOffered(evmThree, r.channels), r.offerThree);
        EXPECT_EQ(ViewModeOffered(evmOne, r.channels), r.offerOne);
    }
}

TEST(SignalViewModel, PagesSplitTheSourcesChannels)
{
    using V = std::vector<Ttc12Channel>;
    EXPECT_EQ(PageChannels(evmThree, 0, 12, esMonopolar, false), (V{chI, chII, chIII}));
    EXPECT_EQ(PageChannels(evmThree, 3, 12, esMonopolar, false), (V{chV4, chV5, chV6}));
    EXPECT_EQ(PageCount(evmThree, 12), 4);
    EXPECT_EQ(PageChannels(evmSix, 1, 9, esMonopolar, false), (V{chV1, chV2, chV3}));  // last page short
    EXPECT_EQ(PageCount(evmSix, 9), 2);
    // Seven channels fill one page of the six-channel mode, V1 named "Vx".
    EXPECT_EQ(ChannelsPerPage(evmSix, 7), 7);
    EXPECT_EQ(PageCount(evmSix, 7), 1);
    EXPECT_EQ(PageChannels(evmSix, 0, 7, esMonopolar, false).back(), chV1);
    EXPECT_EQ(ChannelName(chV1, 7), "Vx");
    EXPECT_EQ(ChannelName(chV1, 12), "V1");
    // Bipolar channels from ch1; respiration last.
    EXPECT_EQ(PageChannels(evmAll, 0, 3, esBipolar, true), (V{ch1, ch2, ch3, chResp}));
    EXPECT_EQ(SourceChannelIndex(ch2), 1);
    EXPECT_EQ(SourceChannelIndex(chResp), -1);
    // Nothing to page through still counts as one page.
    EXPECT_EQ(PageCount(evmAll, 0), 1);
    EXPECT_EQ(PageCount(evmOne, 0), 1);
}

TEST(SignalViewModel, RulerTickPeriodFollowsTheLabelsThatFit)
{
    // Label widths 40 ("00:00:00") and 25 ("00:00"); overview 672 pixels: n = trunc(620 / 60) = 10
    // long labels, n = trunc(635 / 37.5) = 16 short ones.
    struct TRow {
        std::int64_t lengthSec;
        int period;
        bool withSeconds;
    };
    const TRow rows[] = {
        {0, 1, true},          {10, 1, true},         {11, 2, true},        {20, 2, true},
        {21, 5, true},         {50, 5, true},         {51, 10, true},       {100, 10, true},
        {101, 30, true},       {300, 30, true},       {301, 60, false},     {960, 60, false},
        {961, 120, false},     {1920, 120, false},    {1921, 300, false},   {4800, 300, false},
        {4801, 600, false},    {9600, 600, false},    {9601, 1800, false},  {28800, 1800, false},
        {28801, 3600, false},  {57600, 3600, false},  {57601, 7200, false}, {115200, 7200, false},
        {115201, 14400, false}, {230400, 14400, false}, {230401, 28800, false},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.lengthSec);
        const TRulerTicks t = RulerTickPeriod(672, r.lengthSec, 40, 25);
        EXPECT_EQ(t.PeriodSec, r.period);
        EXPECT_EQ(t.WithSeconds, r.withSeconds);
    }
    EXPECT_EQ(RulerTickPeriod(60, 100, 40, 25).PeriodSec, 0) << "no room for a label: no ticks";
    // Overview position: 3 + round(s / (rate * 60) * q), q = (width - 12) / minutes.
    EXPECT_EQ(RulerX(0, 250, 250 * 600, 612), 3);
    EXPECT_EQ(RulerX(250 * 300, 250, 250 * 600, 612), 303);
    EXPECT_EQ(RulerX(250 * 30, 250, 0, 612), 3 + 300) << "an empty signal counts as one minute";
}

TEST(SignalViewModel, HeartRateBinsAverageByIntegerDivisionAndLeaveEmptyBinsWithoutValue)
{
    const std::vector<TBeat> beats = {{100, 70}, {900, 71}, {1500, 0}, {3000, 60}, {3999, 90}, {60000, 80}};
    const std::vector<THrBin> bins = HrBins(beats, 1000, 60000);
    ASSERT_EQ(bins.size(), 61u);  // the last bin, at the end of the span, included
    EXPECT_EQ(bins[0].Count, 2);
    EXPECT_EQ(bins[0].Mean(), 70) << "141 div 2";
    EXPECT_EQ(bins[1].Count, 0) << "a beat with heart rate 0 counts nowhere";
    EXPECT_FALSE(bins[1].Mean());
    EXPECT_FALSE(bins[2].Mean());
    EXPECT_EQ(bins[3].Min, 60);
    EXPECT_EQ(bins[3].Max, 90);
    EXPECT_EQ(bins[3].Mean(), 75);
    EXPECT_EQ(bins[60].Mean(), 80);
}

TEST(SignalViewModel, HeartRateAxisLeavesRoomAboveTheRate)
{
    auto axis = [](std::vector<TBeat> beats, std::int64_t bin, bool minMax) {
        return HrAxisMax(HrBins(beats, bin, 600000), minMax);
    };
    // All between 60 and 80: M = 70 + 25 = 95, top 95 + round(4.75) = 100.
    EXPECT_EQ(axis({{0, 60}, {1000, 80}, {2000, 70}, {5000, 65}}, 1000, false), 100);
    // A wide range keeps its maximum: 150 + round(7.5) = 158.
    EXPECT_EQ(axis({{0, 40}, {1000, 150}}, 1000, false), 158);
    // Values outside 30..2000 do not scale the axis.
    EXPECT_EQ(axis({{0, 60}, {1000, 80}, {2000, 2500}, {3000, 20}}, 1000, false), 100);
    // Wide bins draw minima and maxima too, and those scale it.
    EXPECT_EQ(axis({{0, 40}, {1000, 150}}, 4000, false), 126) << "one bin, mean 95: 120 + 6";
    EXPECT_EQ(axis({{0, 40}, {1000, 150}}, 4000, true), 158);
    EXPECT_EQ(axis({}, 1000, false), 0);
}

TEST(SignalViewModel, HeartRateStripPeriodsAndBinWidth)
{
    // B = 1000 * round(2 * span / width / 1000), 1 when that is 0.
    EXPECT_EQ(HrBinMs(60000, 100), 1000);
    EXPECT_EQ(HrBinMs(60000, 1000), 1);
    EXPECT_EQ(HrBinMs(86400000, 1000), 173000);
    EXPECT_EQ(HrAxisSpanMs(0), 60000);
    EXPECT_EQ(HrAxisSpanMs(60001), 120000);

    // Tick minutes: n = round(width / (1.1 * 30)) labels; c = ceil(L / n) rounded up.
    struct TRow {
        int width;
        std::int64_t minutes;
        int period;
    };
    const TRow rows[] = {
        {330, 10, 1},   {330, 20, 2},   {330, 30, 4},  {330, 45, 5},    {330, 100, 15},
        {330, 300, 30}, {330, 600, 60}, {330, 1200, 120}, {330, 2400, 240}, {330, 5000, 720},
        {10, 60, 0},  // no label fits
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.minutes);
        EXPECT_EQ(HrTickMinutes(r.width, 30, r.minutes), r.period);
    }
    // Value step: m = round(height / (1.5 * text height)); (max div m) up to a multiple of 5.
    EXPECT_EQ(HrValueStep(100, 90, 10), 20);   // m = 6: 16 -> 20
    EXPECT_EQ(HrValueStep(100, 300, 10), 5);   // m = 20: 5
    EXPECT_EQ(HrValueStep(3, 300, 10), 0);     // 3 div 20 = 0: no lines
    EXPECT_EQ(HrValueStep(0, 300, 10), 0);
}
