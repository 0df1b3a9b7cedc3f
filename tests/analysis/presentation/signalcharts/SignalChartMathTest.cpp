// The computations behind the signal charts, on hand-made numbers.
#include <gtest/gtest.h>

#include "analysis/presentation/signalcharts/SignalChartMath.h"
#include "analysis/presentation/signalcharts/TSignalChartPainter.h"

using namespace tessaryn::charts;

// With 0.01 s per sample, 1.005 s is sample 100.5: floor gives 100 and one before gives 99. 2.0 s
// is sample 200, and two beyond gives 202. At 0..10 s the start −1 is clamped to 0.
TEST(SignalChartMath, VisibleSamplesRunFromOneBeforeToTwoBeyondTheViewInsideTheSignal) {
    struct Case {
        double minSec, maxSec;
        int count, first, last;
    };
    const Case cases[] = {
        {0.0, 10.0, 10000, 0, 1002},      // the left edge clamps to the first sample
        {1.005, 2.0, 10000, 99, 202},     // floor on the left, two more on the right
        {95.0, 200.0, 10000, 9499, 9999}, // the right edge clamps to the last sample
        {0.0, 10.0, 1, 0, 0},
        {200.0, 300.0, 10000, 0, -1},     // beside the signal: nothing
        {-5.0, -3.0, 10000, 0, -1},
        {0.0, 10.0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        const TSampleRange r = visibleSampleRange(c.minSec, c.maxSec, 0.01, c.count);
        // Cases with last below first stand for an empty range.
        if (c.last < c.first) {
            EXPECT_TRUE(r.empty()) << c.minSec << ".." << c.maxSec;
            continue;
        }
        EXPECT_EQ(r.first, c.first) << c.minSec;
        EXPECT_EQ(r.last, c.last) << c.maxSec;
    }
    // A day-long clock view at 512 Hz does not overflow the sample index.
    const TSampleRange day = visibleSampleRange(0.0, 1e12, 1.0 / 512, 44'236'800);
    EXPECT_EQ(day.last, 44'236'799);
}

TEST(SignalChartMath, DecimationStepsAtSixHundredThousandAndSixMillionVisibleSamples) {
    const std::pair<int, int> cases[] = {{1, 1},         {600'000, 1},    {600'001, 10},
                                         {6'000'000, 10}, {6'000'001, 100}, {44'236'800, 100}};
    // Step 1 up to 600,000 visible samples inclusive, 10 up to 6,000,000 inclusive, and 100 above
    // that.
    for (const auto& [visible, step] : cases) EXPECT_EQ(decimationStep(visible), step) << visible;
}

TEST(SignalChartMath, ProcessedSampleColourComesFromTransientSelectionAndCycleStatus) {
    struct Case {
        bool transient;
        int cycle;
        std::uint8_t status;
        int selected;
        TTraceColour colour;
    };
    // From these cases: a transient is silver. Otherwise a sample whose cycle is the selected one
    // is blue, status 1 outside the selection is red, status 3 is silver, statuses 0 and 2 are
    // black, and cycle −1 is black.
    const Case cases[] = {
        {true, 4, 1, 4, TTraceColour::Silver},   // the transient wins over the selection
        {false, 4, 1, 4, TTraceColour::Blue},
        {false, 4, 0, -1, TTraceColour::Black},
        {false, 4, 1, 3, TTraceColour::Red},
        {false, 4, 2, -1, TTraceColour::Black},
        {false, 4, 3, -1, TTraceColour::Silver},
        {false, -1, 3, -1, TTraceColour::Black},  // outside every cycle
    };
    for (const Case& c : cases)
        EXPECT_EQ(processedColour(c.transient, c.cycle, c.status, c.selected), c.colour)
            << c.cycle << " status " << int(c.status);
    EXPECT_EQ(bgrOf(TTraceColour::Silver), 0xC0C0C0u);
    EXPECT_EQ(bgrOf(TTraceColour::Red), 0x0000FFu);
    EXPECT_EQ(bgrOf(TTraceColour::Blue), 0xFF0000u);
}

namespace {
// Builds cycles that set only Start and CycleStatus, which is all the cycle helpers below read.
std::vector<strovel::TCycle> cyclesAt(std::initializer_list<std::pair<int, std::uint8_t>> startsAndStatus) {
    std::vector<strovel::TCycle> v;
    for (auto [start, status] : startsAndStatus) {
        strovel::TCycle c;
        c.Start = start;
        c.CycleStatus = status;
        v.push_back(c);
    }
    return v;
}
}  // namespace

TEST(SignalChartMath, CycleOfASampleRunsToTheNextStartAndTheNewestCycleIsOpen) {
    const auto cycles = cyclesAt({{10, 2}, {20, 2}, {35, 2}});
    // Starts 10, 20 and 35, walked from sample 5. Samples before 10 have no cycle, 10..19 belong
    // to cycle 0 and 20..34 to cycle 1. From 35 on, the newest start, the answer is −1.
    TCycleWalker w(cycles.data(), 3, 5);
    const std::pair<int, int> walk[] = {{5, -1}, {10, 0}, {19, 0}, {20, 1}, {34, 1}, {35, -1}, {90, -1}};
    for (const auto& [sample, cycle] : walk) EXPECT_EQ(w.cycleOf(sample), cycle) << sample;
    // Starting inside the view finds the visible cycle without walking from the first.
    TCycleWalker mid(cycles.data(), 3, 25);
    EXPECT_EQ(mid.cycleOf(25), 1);
    // Returns the index of the last cycle whose Start is at or before the sample, or −1 when none
    // has started.
    EXPECT_EQ(lastCycleStartingBy(cycles.data(), 3, 9), -1);
    EXPECT_EQ(lastCycleStartingBy(cycles.data(), 3, 20), 1);
}

TEST(SignalChartMath, ABorderIsDrawnOnlyMoreThanFourteenPixelsRightOfTheLastDrawnOne) {
    // Positions are kept only when more than 14 px right of the last kept one. 0 is kept, 14 is
    // skipped, 15 is kept, 29 is skipped, 30 and 100 are kept, giving indices {0, 2, 4, 5}. Then
    // −40 is kept, −10 is kept (30 px on) and 3 is skipped.
    EXPECT_EQ(placeBorders({0, 14, 15, 29, 30, 100}), (std::vector<int>{0, 2, 4, 5}));
    EXPECT_EQ(placeBorders({-40, -10, 3}), (std::vector<int>{0, 1}));
    EXPECT_TRUE(placeBorders({}).empty());
}

TEST(SignalChartMath, IsolineEndsMoveToTheBorderOfARejectedCycle) {
    const auto cycles = cyclesAt({{0, 2}, {100, 2}, {200, 3}, {300, 1}, {400, 3}, {500, 2}});
    using Seg = std::optional<std::pair<int, int>>;
    struct Case {
        int from, to;
        Seg seg;
    };
    // Status 3 marks a rejected cycle here (starts 200 and 400). An end inside a rejected cycle is
    // pulled back to its border. A segment whose two ends see no border in between stays as given,
    // and a zero-length segment gives none.
    const Case cases[] = {
        {50, 150, Seg{{50, 150}}},   // both cycles accepted
        {150, 250, Seg{{150, 200}}}, // the next beat's cycle was discarded
        {250, 350, Seg{{300, 350}}}, // this beat's cycle was discarded
        {420, 430, Seg{{420, 430}}}, // no border between the beats
        {350, 450, Seg{{350, 400}}},
        {240, 260, Seg{{240, 260}}},
        {300, 300, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(isolineSegment(c.from, c.to, cycles.data(), 6), c.seg) << c.from;
    const auto rejected = cyclesAt({{0, 3}, {100, 0}});
    // With these two statuses no segment remains.
    EXPECT_EQ(isolineSegment(50, 150, rejected.data(), 2), std::nullopt);
}

TEST(SignalChartMath, CalibrationMarkSitsLeftOfThePlotAndDropsHalfAMillivoltAtFortyMillimetres) {
    EXPECT_EQ(calibrationX(48), 16);
    EXPECT_EQ(calibrationX(45), 14);  // 14.5 rounds to even
    // Without the flag the base is the middle of the range, so 1..3 gives 2. With the flag it sits
    // half a millivolt lower, so −0.75..0.75 gives −0.5.
    EXPECT_EQ(calibrationBaseMv(-1.5, 1.5, false), 0.0);
    EXPECT_EQ(calibrationBaseMv(-0.75, 0.75, true), -0.5);
    EXPECT_EQ(calibrationBaseMv(1.0, 3.0, false), 2.0);
}

TEST(SignalChartMath, AxisAndChartTextsAreWrittenAsTheUserReadsThem) {
    const QString nbsp(QChar(0x00A0));
    // Decimal comma, a no-break space between thousands, and at most three decimals, so 12.3456
    // becomes "12,346" and 2.0000001 becomes "2".
    const std::pair<double, QString> seconds[] = {
        {0.0, "0"},          {0.1, "0,1"},
        {12.3456, "12,346"}, {1234.5, "1" + nbsp + "234,5"},
        {1234567.0, "1" + nbsp + "234" + nbsp + "567"},
        {-1.25, "-1,25"},    {2.0000001, "2"},
    };
    for (const auto& [v, text] : seconds) EXPECT_EQ(secondsLabel(v), text) << v;

    // Day 36526.5 is noon, and 3723 s adds 1 h 2 min 3 s.
    const double noonJan1st2000 = 36526.5 + 3723.0 / 86400.0;  // 13:02:03
    EXPECT_EQ(clockLabel(noonJan1st2000, false), QString("13:02:03\n01янв00"));
    EXPECT_EQ(clockLabel(noonJan1st2000, true), QString("13:02:03\n01Jan00"));

    EXPECT_EQ(discardedText(3, 57, false), QString(" Циклов отброшено: 3 из 57"));
    // The average is shown to one decimal and the current rate as a whole number. Without a
    // current rate the bracket is omitted, and the true flag switches to English text with a
    // decimal point.
    EXPECT_EQ(heartRateText(72.456, 75.04, false), QString(" ЧСС: 72,5 (текущ. 75)"));
    EXPECT_EQ(heartRateText(72.456, std::nullopt, false), QString(" ЧСС: 72,5"));
    EXPECT_EQ(heartRateText(72.456, std::nullopt, true), QString(" HR: 72.5"));
}
