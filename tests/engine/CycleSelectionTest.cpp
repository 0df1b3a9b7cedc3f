#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "SyntheticEcg.h"
#include "engine/core/CycleComparison.h"
#include "engine/core/Numeric.h"
#include "engine/core/TAlgDoer.h"
#include "engine/core/WaveMarking.h"

using namespace strovel;

namespace {

constexpr double kDt = 1.0 / 512;

struct EngineRun {
    TStreamData data;
    TRitmStruc ritm;
    std::vector<int> rrCountAtReference;  // RRCount whenever 0x1402 arrived
    int measuredNotes = 0;
};

EngineRun runEngine(TEngine& e, const std::vector<double>& mv, bool endIntake = true, int portion = 5) {
    EngineRun run;
    e.doer.setNotifier([&](unsigned m, std::uintptr_t, std::intptr_t) {
        if (m == kMsgCycleMeasured) ++run.measuredNotes;
    });
    e.marker.setNotifier([&](unsigned m, std::uintptr_t, std::intptr_t) {
        if (m == kMsgReferenceFound) run.rrCountAtReference.push_back(e.doer.data().RRCount);
    });
    e.doer.reset(run.data, 0.0, mv.size() * kDt, kDt, 1.0, {});
    for (std::size_t at = 0; at < mv.size(); at += portion)
        e.doer.addData(mv.data() + at, static_cast<int>(std::min<std::size_t>(portion, mv.size() - at)), run.data);
    if (endIntake) e.doer.endDataIntake(run.data, run.ritm);
    return run;
}

TEngineSettings settingsWith(int learn, double fastThr) {
    TEngineSettings s;
    s.selection.learnCycleNum = learn;
    s.selection.fastKorrThr = fastThr;
    return s;
}

}  // namespace

TEST(Correlation, ShapeNotScaleAndZeroSpreadGivesZero) {
    const std::vector<double> x = {0, 1, 4, 9, 3, 1};
    std::vector<double> y;
    for (double v : x) y.push_back(3 * v - 7);
    EXPECT_NEAR(correlation(x, y), 1.0, 1e-12);
    std::vector<double> neg;
    for (double v : x) neg.push_back(-v);
    EXPECT_NEAR(correlation(x, neg), -1.0, 1e-12);
    const std::vector<double> flat(6, 2.5);
    EXPECT_EQ(correlation(x, flat), 0.0);
    EXPECT_EQ(correlation(flat, flat), 0.0);
}

TEST(Correlation, DifferentLengthsAreAnInternalError) {
    const std::vector<double> a(5, 1.0), b(6, 1.0);
    try {
        correlation(a, b);
        FAIL() << "no error";
    } catch (const EEngineError& e) {
        EXPECT_STREQ(e.what(), "Не совпадает длина отрезков в процедуре GetDistance.");
    }
}

TEST(Stretch, EndsMapOntoEndsAndShortTargetsStayZero) {
    const std::vector<double> src = {0, 10, 20};
    std::vector<double> dst(5, -1);
    stretchSegment(src, dst);
    EXPECT_EQ(dst, (std::vector<double>{0, 5, 10, 15, 20}));
    std::vector<double> one(1, 0.0);
    stretchSegment(src, one);
    EXPECT_EQ(one[0], 0.0);
    std::vector<double> shrunk(2);
    stretchSegment(src, shrunk);
    EXPECT_EQ(shrunk, (std::vector<double>{0, 20}));
}

TEST(PrepareCycle, PutsRAt399OfTheLearningTemplateAndReportsBadCalls) {
    TStreamData d;
    d.Processed = TDynArrDbl(300);
    for (int i = 0; i < 300; ++i) d.Processed[i] = (i == 150) ? 1.0 : 0.0;
    d.Cycles = TDynArrCycle(2);
    d.Cycles[0].Start = 100;
    d.Cycles[0].Points[cpR] = 50;  // the peak at 150
    d.Cycles[1].Start = 200;
    d.CyclesCount = 2;
    std::vector<double> out;
    prepareCycle(d, 0, kLearningTemplate, false, out, "a", "b");
    ASSERT_EQ(out.size(), 1000u);
    EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), 399);
    EXPECT_EQ(out[399], 1.0);

    auto message = [&](int index, TTemplate tpl) {
        try {
            prepareCycle(d, index, tpl, false, out, "ACyclesLen <= CycleNum в PrepareCycleForComparing.",
                         "RefRPos = -1 в PrepareCycleForComparing.");
        } catch (const EEngineError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(message(2, kLearningTemplate), "ACyclesLen <= CycleNum в PrepareCycleForComparing.");
    EXPECT_EQ(message(0, TTemplate{1000, -1, -1, -1}), "RefRPos = -1 в PrepareCycleForComparing.");
}

TEST(CycleSelection, QuickSearchFindsTheReferenceAtTheThirdCompleteCycle) {
    const auto ecg = testecg::makeEcg(512, 30, {0.8, 0.82, 0.79});
    TEngine e(settingsWith(30, 0.95));
    const EngineRun run = runEngine(e, ecg.mv, false);
    // Three complete cycles exist once five R-R records do.
    ASSERT_EQ(run.rrCountAtReference, std::vector<int>{5});
    EXPECT_TRUE(e.marker.referenceFound());
    EXPECT_EQ(e.marker.discardedCount(), 0);
    int classified = 0;
    for (int c = 0; c < run.data.CyclesCount; ++c) classified += run.data.Cycles[c].Classified;
    EXPECT_EQ(classified, e.marker.acceptedCount());
    EXPECT_GT(classified, 20);
}

TEST(CycleSelection, WithFewCyclesTheReferenceIsLearntAtTheEndOfIntake) {
    // About 14 complete cycles, and a quick search that can never succeed.
    const auto ecg = testecg::makeEcg(512, 20, {1.0, 0.97, 1.03});
    TEngine e(settingsWith(30, 1.5));
    EngineRun run = runEngine(e, ecg.mv, false);
    EXPECT_FALSE(e.marker.referenceFound());
    EXPECT_TRUE(run.rrCountAtReference.empty());
    e.doer.endDataIntake(run.data, run.ritm);
    ASSERT_TRUE(e.marker.referenceFound());
    const int complete = run.data.CyclesCount - 1;
    EXPECT_GE(complete, 10);
    EXPECT_LT(complete, 30);
    EXPECT_EQ(e.marker.acceptedCount() + e.marker.discardedCount(), complete);
    int references = 0;
    for (int c = 0; c < run.data.CyclesCount; ++c) references += run.data.Cycles[c].CycleStatus == csReference;
    EXPECT_EQ(references, 1);
}

TEST(CycleSelection, CorrelationEqualToTheThresholdIsAccepted) {
    // Beats with a varying T wave correlate below 1 with the reference.
    std::vector<double> mv;
    {
        const auto a = testecg::makeEcg(512, 20, {0.9}, 1.0, 1.0);
        const auto b = testecg::makeEcg(512, 20, {0.9}, 1.0, 3.0);
        mv = a.mv;
        for (std::size_t i = 10 * 512; i < mv.size(); ++i) mv[i] = b.mv[i];
    }
    TEngine first(settingsWith(5, 1.5));
    const EngineRun r1 = runEngine(first, mv);
    double lowest = 2.0;
    int lowestCycle = -1;
    for (int c = 0; c < r1.data.CyclesCount; ++c) {
        const TCycle& cyc = r1.data.Cycles[c];
        if (cyc.Classified && cyc.CycleStatus != csReference && cyc.Korrelation < lowest) {
            lowest = cyc.Korrelation;
            lowestCycle = c;
        }
    }
    ASSERT_GE(lowestCycle, 0);
    ASSERT_LT(lowest, 0.999);

    TEngineSettings s = settingsWith(5, 1.5);
    s.selection.korrThr = lowest;
    TEngine second(s);
    const EngineRun r2 = runEngine(second, mv);
    ASSERT_EQ(r2.data.Cycles[lowestCycle].Korrelation, lowest);
    EXPECT_EQ(r2.data.Cycles[lowestCycle].CycleStatus, csAccepted);

    s.selection.korrThr = std::nextafter(lowest, 2.0);
    TEngine third(s);
    const EngineRun r3 = runEngine(third, mv);
    EXPECT_EQ(r3.data.Cycles[lowestCycle].CycleStatus, csDiscarded);
    EXPECT_EQ(third.marker.discardedCount(), second.marker.discardedCount() + 1);
}

TEST(CycleSelection, AveragedCycleHasEqualEndsAndTheMeanLength) {
    const auto ecg = testecg::makeEcg(512, 40, {0.8, 0.84, 0.76});
    TEngine e(settingsWith(10, 0.95));
    const EngineRun run = runEngine(e, ecg.mv);
    ASSERT_TRUE(e.marker.referenceFound());
    const TCycle& av = e.marker.averagedCycle();
    ASSERT_GT(av.Samples.size(), 0u);
    EXPECT_DOUBLE_EQ(av.Samples[0], av.Samples[av.Samples.size() - 1]);
    long long len = 0;
    int n = 0;
    for (int c = 0; c + 1 < run.data.CyclesCount; ++c) {
        const TCycle& cyc = run.data.Cycles[c];
        if (cyc.CycleStatus == csReference || cyc.CycleStatus == csAccepted) {
            len += run.data.Cycles[c + 1].Start - cyc.Start;
            ++n;
        }
    }
    EXPECT_EQ(static_cast<long long>(av.Samples.size()), roundInt(static_cast<double>(len) / n));
    // The R peak of the average is its largest sample.
    const auto peak = std::max_element(av.Samples.begin(), av.Samples.end()) - av.Samples.begin();
    EXPECT_NEAR(peak, av.Points[cpR], 1);
}

// Copying marks into the cycles needs the segment of record k, which ends at R k+1:
// the newest record has no segment yet, whatever the cycle count claims.
TEST(CopyMarks, NeedsTheNextRecord) {
    TStreamData d;
    d.Processed = TDynArrDbl(400);
    d.RRs = TDynArrRR(2);
    d.RRs[0].RPos = 100;
    d.RRs[1].RPos = 300;
    d.Cycles = TDynArrCycle(2);
    d.Cycles[0].Start = 220;
    d.Cycles[0].Points[cpR] = 80;
    auto message = [&](int k) {
        try {
            copyMorfInfoFromRRtoCycles(d, k, kDt);
        } catch (const EEngineError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    struct Case {
        int rrCount, cyclesCount, k;
        const char* error;
    } cases[] = {
        {2, 1, 0, ""},  // the normal case: record 0 ends at R 1
        {1, 1, 0, "ARRLen <= N в CopyMorfInfoFromRRtoCycles."},
        {2, 2, 1, "ARRLen <= N в CopyMorfInfoFromRRtoCycles."},
        {2, 0, 0, "ACyclesLen <= N в CopyMorfInfoFromRRtoCycles."},
        {2, 1, -1, "ARRLen <= N в CopyMorfInfoFromRRtoCycles."},
    };
    for (const Case& c : cases) {
        d.RRCount = c.rrCount;
        d.CyclesCount = c.cyclesCount;
        EXPECT_EQ(message(c.k), c.error) << c.rrCount << " records, " << c.cyclesCount << " cycles, k " << c.k;
    }
}

namespace {

// A beat of L samples with its R `r` samples in: P, Q, R, S, T (T scaled by tScale)
// on a baseline that climbs 0.1 mV within the cycle from 0.3 mV.
std::vector<double> handMadeCycle(int L, int r, double tScale) {
    std::vector<double> c(L);
    for (int j = 0; j < L; ++j)
        c[j] = 0.3 + 0.1 * j / L + 0.15 * testecg::gauss(j, r - 82, 10) - 0.1 * testecg::gauss(j, r - 13, 3) +
               1.2 * testecg::gauss(j, r, 4.6) - 0.25 * testecg::gauss(j, r + 13, 3.6) +
               tScale * testecg::gauss(j, r + 133, 20);
    return c;
}

// `cycles` cycles of L samples each (R-R records every L samples from sample 200, so
// every cycle starts 0.6 L after its first R and has its R 0.4 L in); cycle k's
// samples are shapes[k], the stretch before the first cycle the end of shapes[0].
// The cursor has passed every R.
TStreamData handMadeStream(int L, const std::vector<std::vector<double>>& shapes) {
    const int cycles = static_cast<int>(shapes.size());
    const int firstStart = 200 + roundInt(0.6 * L);
    TStreamData d;
    const int n = 200 + L * (cycles + 2);
    d.Processed = TDynArrDbl(n);
    for (int i = 0; i < n; ++i) {
        const int k = std::clamp((i - firstStart + L) / L - 1, 0, cycles - 1);
        d.Processed[i] = shapes[k][((i - firstStart - k * L) % L + L) % L];
    }
    d.RRs = TDynArrRR(cycles + 1);
    d.Cycles = TDynArrCycle(cycles);
    for (int k = 0; k <= cycles; ++k) d.RRs[k].RPos = 200 + L * k;
    for (int k = 0; k < cycles; ++k) {
        d.Cycles[k].Start = firstStart + L * k;
        d.Cycles[k].Points[cpR] = 200 + L * (k + 1) - d.Cycles[k].Start;
    }
    d.RRCount = cycles + 1;
    d.CyclesCount = cycles;
    d.AnalysedCount = 200 + L * cycles + 100;
    return d;
}

}  // namespace

// The learning takes the cycle with the greatest mean correlation; its row, sorted,
// gives the reference threshold at index round((l - 1) * CutPercent / 100). Five
// cycles with different T waves; the row comes from the comparison routines.
TEST(CycleSelection, ReferenceThresholdIsTheCutPercentileOfTheReferencesRow) {
    const int L = 400, R = 160;
    std::vector<std::vector<double>> shapes;
    for (double t : {0.1, 0.3, 0.2, 0.5, 0.25, 0.3}) shapes.push_back(handMadeCycle(L, R, t));  // 5 complete
    struct Case {
        double cutPercent;
        int index;  // in the sorted row of five
    } cases[] = {{30, 1}, {50, 2}, {70, 3}, {100, 4}};  // 1.2, 2, 2.8, 4
    for (const Case& c : cases) {
        TStreamData d = handMadeStream(L, shapes);
        std::vector<std::vector<double>> prepared(5);
        for (int k = 0; k < 5; ++k) prepareCycle(d, k, kLearningTemplate, false, prepared[k], "a", "b");
        int best = 0;
        double bestMean = -2;
        std::vector<double> bestRow;
        for (int i = 0; i < 5; ++i) {
            std::vector<double> row;
            for (int j = 0; j < 5; ++j) row.push_back(correlation(prepared[i], prepared[j]));
            const double mean = (row[0] + row[1] + row[2] + row[3] + row[4]) / 5;
            if (mean > bestMean) {
                bestMean = mean;
                best = i;
                bestRow = row;
            }
        }
        std::sort(bestRow.begin(), bestRow.end());
        ASSERT_LT(bestRow[0], bestRow[1]) << "the fixture's correlations differ";

        TEngineSettings s;
        s.selection.learnCycleNum = 5;
        s.selection.cutPercent = c.cutPercent;
        TEngine e(s);
        e.marker.reset();
        e.marker.update(d, false, kDt);
        ASSERT_TRUE(e.marker.referenceFound()) << c.cutPercent;
        EXPECT_EQ(d.Cycles[best].CycleStatus, csReference) << c.cutPercent;
        EXPECT_NEAR(e.marker.referenceThreshold(), bestRow[c.index], 1e-12) << c.cutPercent;
    }
}

// Five identical hand-made cycles (R-R 400 samples, R 160 samples into each cycle)
// on a baseline that climbs 0.1 mV within every cycle from 0.3 mV: their average is
// the cycle itself, tilted so that both ends are equal, then lowered by the isoline
// that marking finds on it; the marks come back from the R-first segment onto the
// cycle's own timeline.
TEST(Averaging, IdenticalCyclesAverageToTheCycleTiltedAndLoweredByItsIsoline) {
    const int L = 400, R = 160;
    const std::vector<double> c = handMadeCycle(L, R, 0.3);
    TStreamData d = handMadeStream(L, std::vector<std::vector<double>>(6, c));

    TEngine e;
    e.marker.reset();
    e.marker.update(d, true, kDt);  // learning over the five complete cycles
    ASSERT_TRUE(e.marker.referenceFound());
    ASSERT_EQ(e.marker.acceptedCount(), 5);
    EXPECT_EQ(d.Cycles[0].CycleStatus, csReference) << "equal means: the first cycle wins";
    e.marker.average(d, kDt);
    const TCycle& av = e.marker.averagedCycle();
    ASSERT_EQ(av.Samples.size(), static_cast<std::size_t>(L));

    std::vector<double> tilted(c);
    const int H = L - 1;
    for (int i = 0; i < L; ++i) tilted[i] += (H - i) * (c[H] - c[0]) / H;
    std::vector<double> rFirst(L);
    for (int j = 0; j < L; ++j) rFirst[j] = tilted[(j + R) % L];
    TRRRecord seg;
    seg.Marks[rmR] = 0;
    markSegment(rFirst.data(), L, kDt, TMarkingSettings{}, seg);
    ASSERT_TRUE(seg.IsoFound);
    EXPECT_NEAR(seg.IsoLevel, 0.4, 0.02) << "the tilt leaves the baseline at the cycle's end level";
    for (int i = 0; i < L; ++i) ASSERT_NEAR(av.Samples[i], tilted[i] - seg.IsoLevel, 1e-12) << i;
    EXPECT_NEAR(av.Samples[0], av.Samples[H], 1e-12);
    EXPECT_TRUE(av.IsoBeforeFound);
    EXPECT_EQ(av.IsoBefore, 0.0);

    // Marks on the cycle's timeline: the waves were put at R - 82 (P), R - 13 (Q),
    // R + 13 (S) and R + 133 (T).
    EXPECT_EQ(av.Points[cpR], R);
    EXPECT_EQ(av.Points[cpS], seg.Marks[rmS] + R);
    EXPECT_EQ(av.Points[cpT], seg.Marks[rmT] + R);
    EXPECT_EQ(av.Points[cpP], R - (L - seg.Marks[rmP]));
    EXPECT_EQ(av.Points[cpQ], R - (L - seg.Marks[rmQ]));
    EXPECT_NEAR(av.Points[cpP], R - 82, 2);
    EXPECT_NEAR(av.Points[cpQ], R - 13, 2);
    EXPECT_NEAR(av.Points[cpS], R + 13, 2);
    EXPECT_NEAR(av.Points[cpT], R + 133, 2);
    for (int s = skEndR; s <= skEndT; ++s)
        if (seg.StrokeTimes[s] != 0.0) EXPECT_DOUBLE_EQ(av.Times[ctEndR + s - skEndR], R * kDt + seg.StrokeTimes[s]);
    for (int s = skStartP; s <= skStartNextR; ++s)
        if (seg.StrokeTimes[s] != 0.0)
            EXPECT_DOUBLE_EQ(av.Times[ctStartP + s - skStartP], R * kDt - (L * kDt - seg.StrokeTimes[s]));
    EXPECT_GT(av.Times[ctStartP], 0.0);
    EXPECT_LT(av.Times[ctStartP], av.Times[ctStartR]);
    EXPECT_LT(av.Times[ctStartR], R * kDt);
    EXPECT_GT(av.Times[ctEndT], av.Times[ctStartT]);
}
