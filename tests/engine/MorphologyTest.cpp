#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Morphology.h"

using namespace strovel;

namespace {

constexpr double kDt = 0.002;

// A hand-made averaged cycle of 400 samples (0.8 s) on a zero isoline: P at 50,
// Q at 120, R at 130, S at 140, T at 260, with crossing times around them.
TCycle handCycle() {
    TCycle c;
    c.Samples = TDynArrDbl(400);
    for (int i = 0; i < 400; ++i) c.Samples[i] = 0.0;
    c.Samples[50] = 0.12;
    c.Samples[120] = -0.2;
    for (int i = 122; i <= 138; ++i) c.Samples[i] = 1.0;  // R: a flat block of 1 mV
    c.Samples[130] = 1.4;
    c.Samples[140] = -0.3;
    c.Samples[165] = 0.05;  // 50 ms after S
    c.Samples[260] = 0.35;
    c.Points[cpP] = 50;
    c.Points[cpQ] = 120;
    c.Points[cpR] = 130;
    c.Points[cpS] = 140;
    c.Points[cpT] = 260;
    const double times[6] = {0.080, 0.120, 0.242, 0.278, 0.400, 0.600};
    for (int k = 0; k < 6; ++k) c.Times[k] = times[k];
    c.IsoBeforeFound = 1;
    c.IsoBefore = 0.0;
    return c;
}

}  // namespace

TEST(Morphology, ValuesOfAHandMadeCycle) {
    const TMorphology m = computeMorphology(handCycle(), kDt, 1000.0, true);
    const auto& v = m.values.Values;
    struct Expect {
        TAddParam index;
        double value;
    } expected[] = {
        {apSTOffset, 0.05},       {apPDuration, 0.04},     {apPQSegment, 0.122},  {apRDuration, 0.036},
        {apSTSegment, 0.122},     {apTDuration, 0.2},      {apPAmplitude, 0.12},  {apQAmplitude, -0.2},
        {apRAmplitude, 1.4},      {apSAmplitude, -0.3},    {apTAmplitude, 0.35},  {apPQInterval, 0.24 - 0.08},
        {apQTInterval, 0.6 - 0.24}, {apQTCorrected, 0.36}, {apQRS, 0.04},         {apQRRatio, 0.2 / 1.4},
    };
    for (const auto& e : expected) {
        ASSERT_TRUE(v[e.index].has_value()) << e.index;
        EXPECT_NEAR(*v[e.index], e.value, 1e-12) << e.index;
    }
    // Areas by trapezoids: R over samples 121..139 is 17.4 samples of 1 mV (the block,
    // its two half steps and the 0.4 mV peak); P and T are single spikes of 0.12 and
    // 0.35 mV, so their areas are 0.12 and 0.35 sample-mV.
    EXPECT_NEAR(cycleArea(handCycle().Samples, 0.242, 0.278, kDt), 17.4 * kDt, 1e-12);
    ASSERT_TRUE(v[apPRAreaRatio]);
    EXPECT_NEAR(*v[apPRAreaRatio], 0.12 / 17.4, 1e-12);
    ASSERT_TRUE(v[apTRAreaRatio]);
    EXPECT_NEAR(*v[apTRAreaRatio], 0.35 / 17.4, 1e-12);
    EXPECT_EQ(m.infarctSign, 0);  // (1.4 + 0.2) / (1.4 + 0.3) < 2
}

TEST(Morphology, MissingIsolineLeavesOnlyQrsAndAreaRatios) {
    TCycle c = handCycle();
    c.IsoBeforeFound = 0;
    const auto& v = computeMorphology(c, kDt, 1000.0, true).values.Values;
    for (int k = 0; k < apCount; ++k) {
        const bool expected = k == apQRS || k == apPRAreaRatio || k == apTRAreaRatio;
        EXPECT_EQ(v[k].has_value(), expected) << k;
    }
}

TEST(Morphology, NegativeTWithoutItsAnalysisDropsEveryValueNeedingACrossing) {
    TCycle c = handCycle();
    c.Samples[260] = -0.35;
    const auto& off = computeMorphology(c, kDt, 1000.0, false).values.Values;
    for (auto k : {apPDuration, apPQSegment, apRDuration, apSTSegment, apTDuration, apPQInterval, apQTInterval,
                   apQTCorrected, apPRAreaRatio, apTRAreaRatio})
        EXPECT_FALSE(off[k].has_value()) << k;
    for (auto k : {apSTOffset, apPAmplitude, apTAmplitude, apQRS, apQRRatio}) EXPECT_TRUE(off[k].has_value()) << k;
    const auto& on = computeMorphology(c, kDt, 1000.0, true).values.Values;
    EXPECT_TRUE(on[apQTInterval].has_value());
}

TEST(Morphology, ZeroRRLeavesCorrectedQTNull) {
    const auto& v = computeMorphology(handCycle(), kDt, 0.0, true).values.Values;
    EXPECT_TRUE(v[apQTInterval].has_value());
    EXPECT_FALSE(v[apQTCorrected].has_value());
    const auto& slow = computeMorphology(handCycle(), kDt, 1440.0, true).values.Values;
    EXPECT_NEAR(*slow[apQTCorrected], 0.36 / 1.2, 1e-12);
}

TEST(Morphology, InfarctSignAtExactlyTwo) {
    TCycle c = handCycle();
    // R - Q = 1.5 - 0.25 = 1.25 and R - S = 1.5 - 0.875 = 0.625: exactly 2.
    c.Samples[120] = 0.25;
    c.Samples[140] = 0.875;
    c.Samples[130] = 1.5;
    EXPECT_EQ(computeMorphology(c, kDt, 1000.0, true).infarctSign, 1);
    c.Samples[140] = 0.876;  // ratio a little above 2
    EXPECT_EQ(computeMorphology(c, kDt, 1000.0, true).infarctSign, 1);
    c.Samples[140] = 0.874;  // a little below
    EXPECT_EQ(computeMorphology(c, kDt, 1000.0, true).infarctSign, 0);
}
