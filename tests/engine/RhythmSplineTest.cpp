// The shape-preserving spline that resamples the rhythmogram and refines its spectrum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Numeric.h"
#include "engine/core/Spline.h"

using namespace strovel;

namespace {

std::vector<double> range(int n) {
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[i] = i;
    return x;
}

// `perNode` evaluation steps between neighbouring nodes, so every node is a grid point.
std::vector<double> dense(const TShapeSpline& s, int nodes, int perNode) {
    return s.evaluate((nodes - 1) * perNode + 1);
}

}  // namespace

// y = x^2 on 0, 1, 2: both end slopes come out as 0 and 4 per interval and each
// interval is one parabola, so the spline reproduces the square exactly.
TEST(RhythmSpline, ReproducesASquareFromThreeNodes) {
    const std::vector<double> x{0, 1, 2}, y{0, 1, 4};
    const TShapeSpline s(x, y);
    EXPECT_EQ(s.slopes(), (std::vector<double>{0, 2, 4}));
    ASSERT_EQ(s.pieces().size(), 2u);
    for (const auto& p : s.pieces()) {
        EXPECT_EQ(p.flag, 1);
        EXPECT_DOUBLE_EQ(p.c1, 2.0);
        EXPECT_DOUBLE_EQ(p.c2, 0.0);
    }
    const auto v = s.evaluate(9);
    for (int j = 0; j < 9; ++j) EXPECT_NEAR(v[j], (j * 0.25) * (j * 0.25), 1e-12) << j;
}

TEST(RhythmSpline, StraightDataStaysStraight) {
    const std::vector<double> x{100, 350, 600, 850, 1100}, y{800, 790, 780, 770, 760};
    const TShapeSpline s(x, y);
    const auto v = s.evaluate(101);
    for (int j = 0; j < 101; ++j) EXPECT_NEAR(v[j], 800 - 40.0 * j / 100, 1e-9) << j;
}

TEST(RhythmSpline, PassesThroughEveryNode) {
    const std::vector<double> y{812, 790, 845, 845, 700, 760, 1020, 990, 995};
    const auto x = range(static_cast<int>(y.size()));
    const auto v = dense(TShapeSpline(x, y), static_cast<int>(y.size()), 8);
    for (std::size_t k = 0; k < y.size(); ++k) EXPECT_NEAR(v[k * 8], y[k], 1e-9) << k;
}

// A broken knot or a wrong curvature sign shows as a jump where two quadratic
// pieces meet; the curve must change by no more than its steepest slope allows.
TEST(RhythmSpline, HasNoJumpsBetweenPieces) {
    const std::vector<double> y{812, 790, 845, 845, 700, 760, 1020, 990, 995, 640};
    const auto x = range(static_cast<int>(y.size()));
    const int perNode = 1000;
    const auto v = dense(TShapeSpline(x, y), static_cast<int>(y.size()), perNode);
    for (std::size_t j = 1; j < v.size(); ++j) EXPECT_LT(std::fabs(v[j] - v[j - 1]), 2.0) << j;
}

// Between the end intervals the slopes are limited so that a monotone run gains
// no wiggle and no overshoot. (The end intervals follow a parabola through the end
// nodes and may bulge when the end step is much smaller than its neighbour.)
TEST(RhythmSpline, MonotoneDataStaysMonotoneWithoutOvershoot) {
    const std::vector<std::vector<double>> cases{
        {0, 0.1, 0.2, 5, 5.1, 10, 10, 10.5},
        {1000, 990, 700, 690, 690, 400, 399, 398},
        {0, 0, 0, 1, 1, 1},
    };
    const int perNode = 200;
    for (const auto& y : cases) {
        const int n = static_cast<int>(y.size());
        const auto v = dense(TShapeSpline(range(n), y), n, perNode);
        const double dir = y.back() > y.front() ? 1.0 : -1.0;
        const auto [lo, hi] = std::minmax(y[1], y[n - 2]);
        for (int j = perNode + 1; j <= (n - 2) * perNode; ++j) {
            EXPECT_GE(dir * (v[j] - v[j - 1]), -1e-9) << "case starting " << y[0] << " at " << j;
            EXPECT_GE(v[j], lo - 1e-9);
            EXPECT_LE(v[j], hi + 1e-9);
        }
    }
}

// Interval 1 has a secant of 1 and end slopes of -2e11 and 1 + 2^-52: the quadratic
// would need a curvature near 9e37 over a stretch of 1e-27; it is capped at 1e36
// with the sign of the gap between end slope and secant.
TEST(RhythmSpline, CapsTheCurvatureOfANearlyStraightTurn) {
    const double eps = std::ldexp(1.0, -51);
    for (double sign : {1.0, -1.0}) {
        const std::vector<double> x{0, 1, 2, 3};
        const std::vector<double> y{sign * (1 + 4e11), 0, sign, sign * (2 + eps)};
        const TShapeSpline s(x, y);
        const auto& p = s.pieces()[1];
        EXPECT_EQ(p.flag, sign > 0 ? 1 : -1);
        EXPECT_EQ(p.c1, sign * 1e36);
        EXPECT_EQ(p.c2, 0.0);
        for (double v : s.evaluate(31)) EXPECT_TRUE(std::isfinite(v));
    }
}

// Interval 1 (nodes 1 and 2, x = 1..2) turns: its secant lies outside its end
// slopes, so the limiter acts on it. Five nodes at x = 0..4, so slopes are per unit.
TEST(RhythmSpline, LimiterTamesATurnBetweenNodes) {
    struct Case {
        const char* name;
        std::vector<double> y;
        std::vector<double> slopes;  // after limiting
        std::vector<double> atQuarters;  // the curve at x = 1, 1.25, 1.5, 1.75, 2
    } cases[] = {
        // Slopes 5.5 and 5.5 over a rise of 1: lambda = 2 |d| / sqrt(0 + 9^2) = 2/9
        // pulls both to 2/9 * 5.5 + 7/9 * 1 = 2. Interval 2 then starts with the
        // same slope as interval 1 and is left alone. Knot 1.5, curvatures -4 and 4.
        {"overshooting rise", {-10, 0, 1, 11, 20}, {14.5, 2, 2, 9.5, 8.5}, {0, 0.375, 0.5, 0.625, 1}},
        // Slopes 4.5 and 5.5 over a fall of 1: the nodes are extremes, slopes 0.
        {"fall against rising slopes", {-10, 0, -1, 11, 20}, {15.5, 0, 0, 10.5, 7.5}, {0, -0.125, -0.5, -0.875, -1}},
        // A level stretch between rises stays level.
        {"plateau", {-10, 0, 0, 10, 30}, {15, 0, 0, 15, 25}, {0, 0, 0, 0, 0}},
    };
    const std::vector<double> x{0, 1, 2, 3, 4};
    for (const auto& c : cases) {
        for (double sign : {1.0, -1.0}) {  // and the same upside down
            std::vector<double> y = c.y;
            for (double& v : y) v *= sign;
            const TShapeSpline s(x, y);
            ASSERT_EQ(s.slopes().size(), c.slopes.size());
            for (std::size_t k = 0; k < c.slopes.size(); ++k)
                EXPECT_NEAR(s.slopes()[k], sign * c.slopes[k], 1e-12) << c.name << " " << sign << " slope " << k;
            // 17 points: x = 0, 0.25, ... 4; interval 1 is points 4..8.
            const auto v = s.evaluate(17);
            for (std::size_t q = 0; q < c.atQuarters.size(); ++q)
                EXPECT_NEAR(v[4 + q], sign * c.atQuarters[q], 1e-12) << c.name << " " << sign << " at " << q;
            const auto [lo, hi] = std::minmax(y[1], y[2]);
            for (int j = 4; j <= 8; ++j) {
                EXPECT_GE(v[j], lo - 1e-12) << c.name << " " << sign << " " << j;
                EXPECT_LE(v[j], hi + 1e-12) << c.name << " " << sign << " " << j;
            }
        }
    }
}

TEST(RhythmSpline, RejectsTooFewOrUnorderedNodes) {
    const std::vector<double> two{0, 1}, y2{5, 6};
    EXPECT_THROW(TShapeSpline(two, y2), EEngineError);
    const std::vector<double> x{0, 2, 2}, y{1, 2, 3};
    EXPECT_THROW(TShapeSpline(x, y), EEngineError);
}
