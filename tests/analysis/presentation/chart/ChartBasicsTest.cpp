// The chart component's pixel mapping, the wave-label separator and the zoom undo stack.
#include <gtest/gtest.h>

#include "analysis/presentation/chart/TChart.h"
#include "analysis/presentation/chart/TScaleUndoer.h"
#include "platform/MessageBox.h"

namespace tessaryn::charts {
namespace {

TEST(PixelMap, EqualPixelPositionsGiveUnitScaleAndTheAxisMinimumAsOffset) {
    const TPixelMap m = TPixelMap::of(50, 50, 2.5, 7.0);
    EXPECT_EQ(m.scale, 1.0);
    EXPECT_EQ(m.offset, 2.5);
    EXPECT_EQ(m(1.0), 4);  // 1 x 1 + 2.5 = 3.5, rounded to the nearest
}

TEST(PixelMap, MapsAxisEndsOntoTheirPixelsAndRounds) {
    // A left axis: its minimum at the bottom pixel.
    const TPixelMap m = TPixelMap::of(200, 100, -1.0, 1.0);
    EXPECT_EQ(m(-1.0), 200);
    EXPECT_EQ(m(1.0), 100);
    EXPECT_EQ(m(0.013), 149);  // 149.35
}

// One label of kind 0 at (100, 100) holds the box (96, 86) .. (105, 103).
TEST(MarksSeparator, SecondLabelIsPlacedOnlyClearOfTheFirstBoxEdgesIncluded) {
    struct Case {
        int x, y, kind;
        bool placed;
    };
    const Case cases[] = {
        {110, 100, 0, true},   // 106 .. 115: one pixel right of 105
        {109, 100, 0, false},  // left edge 105 touches
        {107, 100, 1, true},   // kind 1 starts one pixel left of x: 106
        {106, 100, 1, false},  // 105 touches
        {100, 104, 2, true},   // kind 2 hangs below y: top 104
        {100, 103, 2, false},  // top 103 touches the bottom edge
        {92, 90, 3, true},     // kind 3 ends three pixels right of x: 95
        {93, 90, 3, false},    // 96 touches the left edge
        {102, 104, 3, true},   // below the box
    };
    for (const Case& c : cases) {
        TMarksSeparator s;
        ASSERT_TRUE(s.TryPlace(100, 100, 0));
        EXPECT_EQ(s.TryPlace(c.x, c.y, c.kind), c.placed) << "kind " << c.kind << " at " << c.x << "," << c.y;
    }
}

TEST(MarksSeparator, RejectedLabelTakesNoRoomAndClearFreesAll) {
    TMarksSeparator s;
    ASSERT_TRUE(s.TryPlace(100, 100, 0));
    ASSERT_FALSE(s.TryPlace(109, 100, 0));  // would hold 105 .. 114
    EXPECT_TRUE(s.TryPlace(118, 100, 0));   // 114 .. 123: only the rejected box was there
    s.Clear();
    EXPECT_TRUE(s.TryPlace(100, 100, 0));
}

TEST(ScaleUndoer, PopOnEmptyStackTellsTheUserAndChangesNothing) {
    platform::MessageBoxRecorder boxes;
    TScaleUndoer u;
    EXPECT_FALSE(u.Pop().has_value());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Nothing to undo.");
    EXPECT_EQ(boxes.boxes()[0].caption, "Error");
    EXPECT_FALSE(u.CanUndo());
    EXPECT_EQ(u.size(), 0u);
}

TEST(ScaleUndoer, PopReturnsTheNewestRangesFirst) {
    platform::MessageBoxRecorder boxes;
    TScaleUndoer u;
    u.Push(-1, 1, 0, 10);
    u.Push(-2, 2, 5, 15);
    const auto e = u.Pop();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->LeftMin, -2);
    EXPECT_EQ(e->LeftMax, 2);
    EXPECT_EQ(e->BottomMin, 5);
    EXPECT_EQ(e->BottomMax, 15);
    EXPECT_TRUE(u.CanUndo());
    EXPECT_EQ(u.Pop()->BottomMax, 10);
    EXPECT_FALSE(u.CanUndo());
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
}  // namespace tessaryn::charts
