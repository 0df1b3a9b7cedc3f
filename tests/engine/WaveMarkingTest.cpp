#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SyntheticEcg.h"
#include "analysis/core/files/TsrFile.h"
#include "engine/core/Numeric.h"
#include "engine/core/TAlgDoer.h"
#include "engine/core/WaveMarking.h"

using namespace strovel;

namespace {

constexpr double kDt = 1.0 / 512;

struct Waves {
    double pAmp = 0.15, qAmp = -0.10, rAmp = 1.2, sAmp = -0.25, tAmp = 0.30;
    double rrSec = 0.8;
};

// One R-to-R segment of a noiseless beat train: v[0] is the R peak.
std::vector<double> segment(const Waves& w) {
    const int n = roundInt(w.rrSec / kDt);
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) {
        double x = 0;
        for (double r : {0.0, w.rrSec}) {
            const double t = i * kDt;
            x += w.pAmp * testecg::gauss(t, r - 0.16, 0.02) + w.qAmp * testecg::gauss(t, r - 0.025, 0.006) +
                 w.rAmp * testecg::gauss(t, r, 0.009) + w.sAmp * testecg::gauss(t, r + 0.025, 0.007) +
                 w.tAmp * testecg::gauss(t, r + 0.26, 0.04);
        }
        v[i] = x;
    }
    return v;
}

TRRRecord mark(const std::vector<double>& v, TMarkingSettings s = {}) {
    TRRRecord rec;
    markSegment(v.data(), static_cast<int>(v.size()), kDt, s, rec);
    return rec;
}

double ms(int samples) { return samples * kDt * 1000.0; }

// The isoline search with a direct range and mean for every start, as a reference.
std::optional<double> directIsoline(const double* v, int n) {
    for (double tol : {0.02, 0.04, 0.05, 0.06, 0.07}) {
        for (double f : {0.30, 0.25, 0.20, 0.18, 0.15}) {
            const int w = roundInt(n * f);
            bool any = false;
            double best = 0;
            for (int h = std::max(roundInt(n * 25 / 100.0), 1); w > 0 && h <= n - w + 1; ++h) {
                double mn = v[h - 1], mx = v[h - 1], sum = 0;
                for (int k = h - 1; k < h - 1 + w; ++k) {
                    mn = std::min(mn, v[k]);
                    mx = std::max(mx, v[k]);
                    sum += v[k];
                }
                if (mx - mn > tol) continue;
                const double mean = sum / w;
                if (!any || std::fabs(mean) < std::fabs(best)) best = mean;
                any = true;
            }
            if (any) return best;
        }
    }
    return std::nullopt;
}

}  // namespace

TEST(WaveMarking, FindsEachWaveOfANormalBeat) {
    const TRRRecord rec = mark(segment({}));
    ASSERT_TRUE(rec.IsoFound);
    EXPECT_NEAR(rec.IsoLevel, 0.0, 0.005);  // the flat stretch between T and P, with a little of their tails
    EXPECT_EQ(rec.Marks[rmR], 0);
    EXPECT_NEAR(ms(rec.Marks[rmS]), 25, 6);
    EXPECT_NEAR(ms(rec.Marks[rmT]), 260, 4);
    EXPECT_NEAR(ms(rec.Marks[rmP]), 800 - 160, 4);
    EXPECT_NEAR(ms(rec.Marks[rmQ]), 800 - 25, 6);
    EXPECT_EQ(rec.Marks[rmUnused], -1);
    // Crossings in wave order, each between the peaks it separates.
    const double* t = rec.StrokeTimes;
    EXPECT_GT(t[skEndR], 0.0);
    EXPECT_LT(t[skEndR], rec.Marks[rmS] * kDt);
    EXPECT_GT(t[skStartT], t[skEndR]);
    EXPECT_LT(t[skStartT], rec.Marks[rmT] * kDt);
    EXPECT_GT(t[skEndT], rec.Marks[rmT] * kDt);
    EXPECT_LT(t[skStartP], rec.Marks[rmP] * kDt);
    EXPECT_GT(t[skEndP], rec.Marks[rmP] * kDt);
    EXPECT_LT(t[skEndP], rec.Marks[rmQ] * kDt);
    EXPECT_GT(t[skStartNextR], rec.Marks[rmQ] * kDt);
}

TEST(WaveMarking, TableOfShapes) {
    struct Case {
        const char* name;
        Waves waves;
        TMarkingSettings settings;
        bool marked;
        bool hasT;
        bool tBelowIso;
        bool hasP;
    } cases[] = {
        {"negative T", {.tAmp = -0.3}, {}, true, true, true, true},
        {"T of 0.015 mV stays unmarked", {.tAmp = 0.015}, {}, true, false, false, true},
        // dip / rise = 1.4: not enough for a negative T, the positive part wins.
        {"biphasic T taken as positive", {.tAmp = 0.0}, {}, true, true, false, true},
        {"missing P", {.pAmp = 0.0}, {0.020, 0.02}, true, true, false, false},
        {"segment of 2 s", {.rrSec = 2.0}, {}, false, false, false, false},
    };
    for (const auto& c : cases) {
        std::vector<double> v = segment(c.waves);
        if (std::string(c.name) == "biphasic T taken as positive") {
            // A rise of 0.1 mV followed by a dip of 0.14 mV.
            for (int i = 0; i < static_cast<int>(v.size()); ++i)
                v[i] += 0.10 * testecg::gauss(i * kDt, 0.20, 0.025) - 0.14 * testecg::gauss(i * kDt, 0.33, 0.025);
        }
        const TRRRecord rec = mark(v, c.settings);
        EXPECT_EQ(rec.IsoFound != 0, c.marked) << c.name;
        if (!c.marked) {
            for (int k = 0; k < 6; ++k) {
                EXPECT_EQ(rec.Marks[k], -1) << c.name;
                EXPECT_EQ(rec.Strokes[k], 0) << c.name;
            }
            continue;
        }
        EXPECT_EQ(rec.Marks[rmT] >= 0, c.hasT) << c.name;
        if (c.hasT) EXPECT_EQ(v[rec.Marks[rmT]] < rec.IsoLevel, c.tBelowIso) << c.name;
        if (c.hasT && !c.tBelowIso && std::string(c.name) == "biphasic T taken as positive")
            EXPECT_NEAR(ms(rec.Marks[rmT]), 200, 6) << c.name;
        EXPECT_EQ(rec.Marks[rmP] >= 0, c.hasP) << c.name;
        if (!c.hasT) EXPECT_EQ(rec.Strokes[skStartT], 0) << c.name;
        if (!c.hasP) EXPECT_EQ(rec.Strokes[skStartP], 0) << c.name;
    }
}

namespace {

// A hand-made segment at 100 Hz (1 s, n = 100) whose marks follow from the rules
// sample by sample: R at 0, S at 2, a triangular T of 0.3 mV peaking at 30, a
// triangular P of 0.15 mV peaking at 80, Q at 96, zeros between (the isoline).
constexpr double kHandDt = 0.01;

std::vector<double> handMadeBeat() {
    std::vector<double> v(100, 0.0);
    v[0] = 1.0;
    v[1] = 0.5;
    v[2] = -0.3;
    for (int k = 0; k < 10; ++k) v[30 - k] = v[30 + k] = 0.3 * (10 - k) / 10;
    for (int k = 0; k < 5; ++k) v[80 - k] = v[80 + k] = 0.15 * (5 - k) / 5;
    v[96] = -0.2;
    v[98] = 0.4;
    v[99] = 0.8;
    return v;
}

TRRRecord markHandMade(const std::vector<double>& v) {
    TRRRecord rec;
    markSegment(v.data(), static_cast<int>(v.size()), kHandDt, TMarkingSettings{}, rec);
    return rec;
}

}  // namespace

// Isoline: 30 zeros after the T wave. S: the lowest of the first 10 samples.
// T: the highest of positions 16..55. Q: the lowest of the last 10 samples. P: the
// highest of positions 72..92 (0.8 n + Q - 4 - n .. Q - 4). Strokes where the
// signal crosses 0 between two samples, with their interpolated times.
TEST(WaveMarking, HandMadeBeatGivesExactSamples) {
    const TRRRecord rec = markHandMade(handMadeBeat());
    ASSERT_TRUE(rec.IsoFound);
    EXPECT_EQ(rec.IsoLevel, 0.0);
    EXPECT_EQ(rec.Marks[rmR], 0);
    EXPECT_EQ(rec.Marks[rmS], 2);
    EXPECT_EQ(rec.Marks[rmT], 30);
    EXPECT_EQ(rec.Marks[rmP], 80);
    EXPECT_EQ(rec.Marks[rmQ], 96);

    struct Stroke {
        int kind, k;
        double seconds;
    } strokes[] = {
        {skEndR, 3, 0.01 + 0.01 * 0.5 / 0.8},  // 0.5 at sample 1 to -0.3 at sample 2
        {skStartT, 22, 0.20},                  // 0 at 20, 0.03 at 21
        {skStartP, 77, 0.75},                  // 0 at 75, 0.03 at 76
        {skEndP, 86, 0.85},                    // 0.03 at 84, 0 at 85
        {skStartNextR, 98, 0.97},              // -0.2 at 96, 0 at 97
    };
    for (const auto& st : strokes) {
        EXPECT_EQ(rec.Strokes[st.kind], st.k) << st.kind;
        EXPECT_NEAR(rec.StrokeTimes[st.kind], st.seconds, 1e-12) << st.kind;
    }
}

// A biphasic T, dip first (0-based 25) and rise after (36), rise 0.25 mV: the dip
// is the T wave once it is at least 1.5 times the rise, and only when it comes first.
TEST(WaveMarking, BiphasicTIsNegativeFromADipOfOneAndAHalfTimesTheRise) {
    struct Case {
        double dip;
        bool dipFirst;
        int t;
    } cases[] = {
        {0.37, true, 36},    // 1.48
        {0.375, true, 25},   // 1.5 exactly
        {0.38, true, 25},    // 1.52
        {0.5, false, 25},    // 2, but after the rise: the rise (now at 25) wins
    };
    for (const auto& c : cases) {
        std::vector<double> v = handMadeBeat();
        for (int i = 20; i <= 40; ++i) v[i] = 0.0;
        const int dipAt = c.dipFirst ? 25 : 36, riseAt = c.dipFirst ? 36 : 25;
        for (int k = 0; k < 5; ++k) {
            v[dipAt - k] = v[dipAt + k] = -c.dip * (5 - k) / 5;
            v[riseAt - k] = v[riseAt + k] = 0.25 * (5 - k) / 5;
        }
        const TRRRecord rec = markHandMade(v);
        ASSERT_TRUE(rec.IsoFound) << c.dip;
        ASSERT_EQ(rec.IsoLevel, 0.0) << c.dip;
        EXPECT_EQ(rec.Marks[rmT], c.t) << c.dip;
    }
}

TEST(WaveMarking, FlatSegmentHasItsIsolineAtZero) {
    const std::vector<double> flat(400, 0.0);
    EXPECT_EQ(findIsoline(flat.data(), 400), 0.0);
    const TRRRecord rec = mark(flat);
    EXPECT_TRUE(rec.IsoFound);
    EXPECT_EQ(rec.IsoLevel, 0.0);
    EXPECT_EQ(rec.Marks[rmT], -1);
}

TEST(WaveMarking, HiddenTIsFoundAgainstALoweredIsoline) {
    // A baseline that ends the T window 0.05 mV below a higher flat stretch: the T
    // wave rises only 0.015 mV above the first isoline, but clearly above the lower one.
    Waves w;
    w.tAmp = 0.0;
    std::vector<double> v = segment(w);
    const int n = static_cast<int>(v.size());
    for (int i = 0; i < n; ++i) {
        const double t = i * kDt;
        if (t > 0.1 && t < 0.44) v[i] += -0.05 + 0.065 * testecg::gauss(t, 0.26, 0.04);
    }
    const TRRRecord rec = mark(v);
    ASSERT_TRUE(rec.IsoFound);
    ASSERT_GE(rec.Marks[rmT], 0);
    EXPECT_NEAR(ms(rec.Marks[rmT]), 260, 6);
    EXPECT_NEAR(rec.IsoLevel, v[roundInt(0.55 * n) - 1], 1e-12);
}

TEST(WaveMarking, ExactStrokeTimes) {
    const std::vector<double> v = {1.0, 0.5, -0.5, -1.0, -1.0, 0.5};
    struct Case {
        int k, kind;
        double expected;
    } cases[] = {
        {3, 0, kDt * (1 + 0.5)},  // between samples 1 (0.5) and 2 (-0.5): halfway
        {5, 0, kDt * 3},          // equal values: the first of the two
        {0, 0, 0.0},
        {1, 0, 0.0},              // taken as an estimate at sample 0
        {-4, 2, kDt * 3},         // estimate at sample 3
        {-4, 4, 0.0},             // an estimated end of P has no time
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(findExactStrokePosition(v.data(), 6, c.k, c.kind, 0.0, kDt), c.expected)
            << c.k << "/" << c.kind;
    try {
        findExactStrokePosition(v.data(), 6, -7, 1, 0.0, kDt);
        FAIL();
    } catch (const EEngineError& e) {
        EXPECT_STREQ(e.what(), "Ошибка в процедуре \"FindExactStrokePosition\"");
    }
}

TEST(WaveMarking, CopyMarksIntoTheTwoCycles) {
    TStreamData d;
    d.Processed = TDynArrDbl(2000);
    d.RRs = TDynArrRR(3);
    d.Cycles = TDynArrCycle(2);
    d.RRs[0].RPos = 100;
    d.RRs[1].RPos = 500;
    d.RRs[2].RPos = 900;
    d.RRCount = 3;
    d.Cycles[0].Start = 340;  // 100 + 0.6 * 400
    d.Cycles[0].Points[cpR] = 160;
    d.Cycles[1].Start = 740;
    d.Cycles[1].Points[cpR] = 160;
    d.CyclesCount = 2;
    TRRRecord& rec = d.RRs[1];
    rec.IsoFound = 1;
    rec.IsoLevel = -0.1;
    rec.Marks[rmS] = 12;
    rec.Marks[rmT] = 130;
    rec.Marks[rmP] = 320;
    rec.Marks[rmQ] = 385;
    rec.StrokeTimes[skEndR] = 0.02;
    rec.StrokeTimes[skEndT] = 0.9;  // beyond the next cycle's start: clipped
    rec.StrokeTimes[skStartP] = 0.55;
    d.Processed[500 + 130] = -0.3;  // T below the isoline after R
    copyMorfInfoFromRRtoCycles(d, 1, kDt);

    const TCycle& next = d.Cycles[1];  // holds R 2 (900)
    EXPECT_EQ(next.Points[cpP], 160 - (400 - 320));
    EXPECT_EQ(next.Points[cpQ], 160 - (400 - 385));
    EXPECT_TRUE(next.IsoBeforeFound);
    EXPECT_DOUBLE_EQ(next.Times[ctStartP], 0.55 - (740 - 500) * kDt);
    EXPECT_DOUBLE_EQ(next.Levels[ctStartP], -0.1);
    const TCycle& prev = d.Cycles[0];  // holds R 1 (500)
    EXPECT_EQ(prev.Points[cpS], 160 + 12);
    EXPECT_EQ(prev.Points[cpT], 160 + 130);
    EXPECT_EQ(prev.TKind, tkNegative);
    EXPECT_DOUBLE_EQ(prev.Times[ctEndR], (500 - 340) * kDt + 0.02);
    EXPECT_DOUBLE_EQ(prev.Times[ctEndT], (740 - 340 - 1) * kDt);
    EXPECT_EQ(prev.Times[ctStartT], 0.0);

    auto message = [&](int k) {
        try {
            copyMorfInfoFromRRtoCycles(d, k, kDt);
        } catch (const EEngineError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(message(3), "ARRLen <= N в CopyMorfInfoFromRRtoCycles.");
    EXPECT_EQ(message(2), "ACyclesLen <= N в CopyMorfInfoFromRRtoCycles.");
}

// On real segments the sliding search must pick exactly the isoline of the direct one.
TEST(WaveMarking, FastIsolineEqualsTheDirectSearchOnARealRecord) {
    const auto file = tessaryn::readTsrFile(std::string(SOURCE_DIR) + "/data/mitdb100-3min.tsr");
    ASSERT_TRUE(file.ok()) << file.message;
    TEngine e;
    TStreamData d;
    const auto& mv = file.value->samplesMv;
    e.doer.reset(d, 0.0, mv.size() * kDt, kDt, 1.0, {});
    e.doer.addData(mv.data(), static_cast<int>(mv.size()), d);
    int compared = 0, found = 0;
    for (int k = 0; k + 1 < d.RRCount; ++k) {
        const int n = d.RRs[k + 1].RPos - d.RRs[k].RPos;
        const double* v = d.Processed.data() + d.RRs[k].RPos;
        const auto fast = findIsoline(v, n), direct = directIsoline(v, n);
        ASSERT_EQ(fast.has_value(), direct.has_value()) << k;
        if (fast) {
            EXPECT_EQ(*fast, *direct) << k;
            ++found;
        }
        ++compared;
    }
    EXPECT_GT(compared, 200);
    EXPECT_GT(found, compared * 9 / 10);
}
