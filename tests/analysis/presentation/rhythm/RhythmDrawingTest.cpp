#include <gtest/gtest.h>

#include "analysis/presentation/rhythm/RhythmDrawing.h"
#include "RhythmFixture.h"

namespace tessaryn::charts::rhythm {
namespace {

TEST(RhythmScroll, ThumbMapsLinearlyOntoWindowStartsAndBack) {
    // 200 beats (length 201) in a window of 70: starts 0..131.
    EXPECT_DOUBLE_EQ(scrollToWindowStart(0, 201, 70), 0.0);
    EXPECT_DOUBLE_EQ(scrollToWindowStart(kScrollMax, 201, 70), 131.0);
    EXPECT_DOUBLE_EQ(scrollToWindowStart(kScrollLargeStep, 201, 70), 3276.0 / 32767.0 * 131.0);
    EXPECT_EQ(windowStartToScroll(131.0, 201, 70), kScrollMax);
    EXPECT_EQ(windowStartToScroll(65.5, 201, 70), 16384);  // 16383.5 rounds up
    EXPECT_EQ(windowStartToScroll(0.0, 201, 70), 0);
    // Outside the range the thumb stays at its ends.
    EXPECT_EQ(windowStartToScroll(500.0, 201, 70), kScrollMax);
    EXPECT_EQ(windowStartToScroll(-3.0, 201, 70), 0);
    EXPECT_DOUBLE_EQ(scrollToWindowStart(kScrollMax + 10, 201, 70), 131.0);
}

TEST(RhythmScroll, WindowHoldingTheWholeRecordHasNothingToScroll) {
    EXPECT_DOUBLE_EQ(scrollToWindowStart(kScrollMax, 31, 31), 0.0);
    EXPECT_DOUBLE_EQ(scrollToWindowStart(kScrollMax, 20, 70), 0.0);
    EXPECT_EQ(windowStartToScroll(5.0, 31, 31), 0);
}

TEST(RhythmBands, ColourChangesAtTheHeartRateLimits) {
    struct Case {
        double sec;
        std::uint32_t colour;
    };
    const std::uint32_t red = 0xB0B5FF, yellow = 0xB0FFFF, green = 0xB0FFB5;
    for (const Case& c : {Case{0.3, red}, Case{0.5999, red}, Case{0.6, yellow}, Case{0.66, yellow},
                          Case{2.0 / 3.0, green}, Case{0.9999, green}, Case{1.0, yellow}, Case{1.1999, yellow},
                          Case{1.2, red}, Case{2.0, red}})
        EXPECT_EQ(rhythmBandColour(c.sec), c.colour) << c.sec;
}

TEST(RhythmPolyline, PointsOnTheLastKeptPixelAreLeftOut) {
    const strovel::TDynArrDbl ms{800, 800, 900, 800};
    // Every beat on one column: the repeated 800 falls on the pixel already kept, the
    // last 800 differs from the point before it and stays.
    const QPolygon pts = intervalPolyline(ms, TPixelMap{0.0, 5.0}, TPixelMap{-100.0, 200.0});
    ASSERT_EQ(pts.size(), 3);
    EXPECT_EQ(pts[0], QPoint(5, 120));
    EXPECT_EQ(pts[1], QPoint(5, 110));
    EXPECT_EQ(pts[2], QPoint(5, 120));
    // Beat numbers start at 1.
    const QPolygon spread = intervalPolyline(ms, TPixelMap{10.0, 0.0}, TPixelMap{-100.0, 200.0});
    ASSERT_EQ(spread.size(), 4);
    EXPECT_EQ(spread[0].x(), 10);
    EXPECT_EQ(spread[3].x(), 40);
}

}  // namespace
}  // namespace tessaryn::charts::rhythm
