#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Smoothing.h"

using namespace strovel;

TEST(VariableWindow, MaxWindowOneAveragesWithTheRightNeighbourOrKeeps) {
    const std::vector<double> v = {0, 0, 10, 10, 10.5, 30};
    std::vector<double> out;
    ASSERT_EQ(variableWindowPass(v, 1, 1.0, out), "");
    // 0|0 -> 0; 0|10 deviates -> kept; 10|10 -> 10; 10|10.5 -> 10.25; 10.5|30 deviates -> kept;
    // the last value has no right neighbour.
    EXPECT_EQ(out, (std::vector<double>{0, 0, 10, 10.25, 10.5, 30}));
}

TEST(VariableWindow, SmoothsNoiseButKeepsASharpStep) {
    std::vector<double> v;
    for (int i = 0; i < 200; ++i) v.push_back((i < 100 ? 0.0 : 5.0) + ((i % 2) ? 0.01 : -0.01));
    std::vector<double> out;
    ASSERT_EQ(variableWindowPass(v, 30, 0.05, out), "");
    for (int i : {10, 50, 90}) EXPECT_NEAR(out[i], 0.0, 0.002) << i;
    for (int i : {110, 150, 190}) EXPECT_NEAR(out[i], 5.0, 0.002) << i;
    EXPECT_NEAR(out[99], v[99], 0.05);  // the step is not blurred past the threshold
    EXPECT_NEAR(out[100], v[100], 0.05);
}

TEST(VariableWindow, InvalidMaxWindowLeavesZeros) {
    const std::vector<double> v = {1, 2, 3};
    std::vector<double> out;
    EXPECT_EQ(variableWindowPass(v, 4, 1.0, out), "stInvalidMaxWin");
    EXPECT_EQ(out, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(variableWindowPass(v, -1, 1.0, out), "stInvalidMaxWin");
}

TEST(MovingAverage, EvenWidthUsesOneLessAndEndsShrink) {
    std::vector<double> v(100);
    for (int i = 0; i < 100; ++i) v[i] = i * i;
    std::vector<double> a(100), b(100);
    ASSERT_EQ(centredMovingAverage(v, 30, a), "");
    ASSERT_EQ(centredMovingAverage(v, 29, b), "");
    EXPECT_EQ(a, b);
    // Position 1 takes one value, position 3 takes 1..5, position 100 takes one value.
    EXPECT_EQ(a[0], v[0]);
    EXPECT_DOUBLE_EQ(a[2], (v[0] + v[1] + v[2] + v[3] + v[4]) / 5);
    EXPECT_EQ(a[99], v[99]);
    double mid = 0;
    for (int k = 50 - 14; k <= 50 + 14; ++k) mid += v[k];
    EXPECT_DOUBLE_EQ(a[50], mid / 29);
}

TEST(MovingAverage, BadWidthFailsAndSmallWidthCopies) {
    const std::vector<double> v = {1, 5, 2};
    std::vector<double> out = {9, 9, 9};
    EXPECT_EQ(centredMovingAverage(v, 4, out), "Invalid parameter");
    EXPECT_EQ(out, (std::vector<double>{9, 9, 9}));
    EXPECT_EQ(centredMovingAverage(v, -1, out), "Invalid parameter");
    EXPECT_EQ(centredMovingAverage(v, 2, out), "");
    EXPECT_EQ(out, v);
}

TEST(SmoothZone, FindsTheFlatStretchBetweenTwoPeaks) {
    // R at 10, falls to a flat 0 from 14, rises again from 36 to the next R at 40.
    std::vector<double> x(50, 0.0);
    for (int k = 0; k <= 4; ++k) x[10 + k] = 1.0 - k * 0.25;
    for (int k = 0; k <= 4; ++k) x[36 + k] = k * 0.25;
    const auto [first, last] = findSmoothZone(x, 10, 40);
    EXPECT_EQ(first, 14);  // fallen by more than 30 % and flat from there
    EXPECT_EQ(last, 35);
    std::vector<double> flat(50, 0.0);
    EXPECT_EQ(findSmoothZone(flat, 10, 40), std::make_pair(-1, -1));
}

// The walk leaves windows 3, 3, 3, 0, 1 (the 4 needs the single value). Going back,
// window 3 before 0 becomes 1 (mean of 0 and 4), and then window 3 before that 1
// becomes 2, which moves position 2 from the mean 1 of 0,0,0,4 to the mean 0 of 0,0,0.
TEST(VariableWindow, WindowsGrowByAtMostOneFromRightToLeft) {
    const std::vector<double> v = {0, 0, 0, 4, 0};
    std::vector<double> out;
    ASSERT_EQ(variableWindowPass(v, 3, 1.0, out), "");
    EXPECT_EQ(out, (std::vector<double>{0, 0, 2, 4, 0}));
}

// R at 10 and at 100 (1.0), the range 1.0 (the minimum 0 just before the first R).
// After the first R the signal falls from 0.75 by `slope` per sample for 30 samples
// and stays; before the next R it rises to 0.95 by 0.0045 per sample over 30 samples.
// The zone starts where the fall exceeds 30 % of the range while the signal falls by
// less than 1 % a sample, and ends where the signal is more than 10 % below the next R
// and rises by less than 1 % a sample.
TEST(SmoothZone, FallRiseAndFlatnessThresholdsDecideTheZone) {
    struct Case {
        double slope;
        int first;
    } cases[] = {
        {0.0045, 24},  // 0.75 - 12 * 0.0045 = 0.696 is the first more than 0.30 below the R
        {0.0095, 18},  // 0.75 - 6 * 0.0095 = 0.693, still flat enough
        {0.012, 42},   // too steep to be flat: the zone starts where the fall ends
    };
    for (const Case& c : cases) {
        std::vector<double> x(110, 0.0);
        x[10] = 1.0;
        x[11] = 0.9;
        for (int m = 0; m <= 30; ++m) x[12 + m] = 0.75 - c.slope * m;
        for (int i = 43; i < 68; ++i) x[i] = x[42];
        for (int m = 0; m <= 30; ++m) x[98 - m] = 0.95 - 0.0045 * m;
        x[99] = 0.9;
        x[100] = 1.0;
        // 0.95 - 12 * 0.0045 = 0.896 is the first (from the right) more than 0.10 below.
        EXPECT_EQ(findSmoothZone(x, 10, 100), std::make_pair(c.first, 86)) << c.slope;
    }
}
