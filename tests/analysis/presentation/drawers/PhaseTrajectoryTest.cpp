// The live phase trajectory's pipeline and point store, checked on hand-made signals.
#include <gtest/gtest.h>

#include "analysis/presentation/drawers/TPhaseTrajectory.h"

namespace tessaryn::charts {
namespace {

// Samples 0 .. last of the ramp 0.25 mV per sample: its derivative is exactly 0.25.
void feedRamp(TPhaseTrajectory& t, int last) {
    for (int i = 0; i <= last; ++i) t.AddSample(i, 0.25 * i);
}

TEST(PhaseTrajectory, FirstPointAtSample20IsTheRampSlopeAndTheCentredValue) {
    TPhaseTrajectory t;
    t.Reset(100, 0.004);
    feedRamp(t, 19);
    EXPECT_EQ(t.count(), 0);
    t.AddSample(20, 0.25 * 20);
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.x(0), 0.25);
    EXPECT_EQ(t.y(0), 2.5);  // sample 10, the centre of the 15 derivatives averaged
}

TEST(PhaseTrajectory, ImpulseShowsTheSevenPointDifferenceAveragedOverFifteen) {
    TPhaseTrajectory t;
    t.Reset(100, 0.004);
    for (int i = 0; i <= 45; ++i) t.AddSample(i, i == 30 ? 60.0 : 0.0);
    // Point p is sample p + 20; the impulse enters the derivative as 1, -9, 45, 0, -45, 9, -1.
    const double x[] = {1, -8, 37, 37, -8, 1, 0};
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(t.x(10 + k), x[k] / 15.0, 1e-12) << "sample " << 30 + k;
    EXPECT_EQ(t.x(9), 0.0);
    // The signal appears ten samples late, with the derivatives centred on it.
    EXPECT_EQ(t.y(19), 0.0);
    EXPECT_EQ(t.y(20), 60.0);
    EXPECT_EQ(t.y(21), 0.0);
}

TEST(PhaseTrajectory, FullStoreGrowsBy10024Points) {
    TPhaseTrajectory t;
    t.Reset(5, 0.004);
    feedRamp(t, 24);
    EXPECT_EQ(t.count(), 5);
    EXPECT_EQ(t.allocated(), 5u);
    t.AddSample(25, 0.25 * 25);
    EXPECT_EQ(t.count(), 6);
    EXPECT_EQ(t.allocated(), 5u + 10024u);
    EXPECT_EQ(t.y(0), 2.5);
    EXPECT_EQ(t.y(5), 3.75);
}

TEST(PhaseTrajectory, ResetStartsAnEmptyPipeline) {
    TPhaseTrajectory t;
    t.Reset(10, 0.004);
    for (int i = 0; i <= 30; ++i) t.AddSample(i, 100.0);
    t.Reset(10, 0.004);
    feedRamp(t, 20);
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.x(0), 0.25);  // no trace of the old signal in the buffers
}

TEST(PhaseTrajectory, TenSecondWindowAndThirdsAt250Hz) {
    TPhaseTrajectory t;
    t.Reset(0, 0.004);
    const TTrajectoryWindow w = t.window();
    EXPECT_EQ(w.points, 2500);
    EXPECT_EQ(w.third, 833);
    EXPECT_EQ(w.start, 0);
}

TEST(PhaseTrajectory, SegmentsFadeWithAgeAndTheTwoOldestPointsArePalest) {
    struct Case {
        int i;
        std::uint32_t colour;
    };
    // 2500 points, thirds of 833: 2500 - 3 x 833 = 1.
    const Case cases[] = {{1, 0xD0D0D0}, {2, 0xC0C0C0},  {834, 0xC0C0C0}, {835, 0x808080},
                          {1667, 0x808080}, {1668, 0x000000}, {2499, 0x000000}};
    for (const Case& c : cases)
        EXPECT_EQ(TPhaseTrajectory::segmentColour(c.i, 2500, 833), c.colour) << "point " << c.i;
}

TEST(PhaseTrajectory, SnapshotCopiesTheLastTenSeconds) {
    TPhaseTrajectory t;
    t.Reset(0, 1.0);  // window 10 points, thirds of 3
    feedRamp(t, 39);  // 20 points, y = 0.25 x (sample - 10)
    const TFTChartSaveStruc s = t.snapshot();
    EXPECT_EQ(s.NewestThirdStart, 7);
    EXPECT_EQ(s.MiddleThirdStart, 4);
    EXPECT_EQ(s.OldestThirdStart, 1);
    EXPECT_EQ(s.Count, 10);
    ASSERT_EQ(s.Y.size(), 10u);
    ASSERT_EQ(s.X.size(), 10u);
    EXPECT_EQ(s.Y.front(), 5.0);  // point 10: sample 30
    EXPECT_EQ(s.Y.back(), 7.25);
    EXPECT_EQ(s.X.back(), 0.25);
}

TEST(PhaseTrajectory, SnapshotOfARecordShorterThanTheWindow) {
    TPhaseTrajectory t;
    t.Reset(0, 1.0);
    feedRamp(t, 24);  // 5 points
    const TFTChartSaveStruc s = t.snapshot();
    EXPECT_EQ(s.Count, 5);
    EXPECT_EQ(s.NewestThirdStart, 2);
    EXPECT_EQ(s.MiddleThirdStart, -1);
    EXPECT_EQ(s.OldestThirdStart, -4);
    EXPECT_EQ(s.Y.front(), 2.5);
}

}  // namespace
}  // namespace tessaryn::charts
