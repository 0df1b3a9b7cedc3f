#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "SyntheticEcg.h"
#include "engine/core/TAlgDoer.h"
#include "tools/ecgio/Resample.h"
#include "tools/ecgio/WfdbRecord.h"

using namespace strovel;

namespace {
constexpr double kDt = 1.0 / 512;

std::vector<int> rPeaks(const TStreamData& d) {
    std::vector<int> r;
    for (int k = 0; k < d.RRCount; ++k) r.push_back(d.RRs[k].RPos);
    return r;
}

// A whole measurement fed in portions of 5, as the application feeds it.
TStreamData analyse(TEngine& e, const std::vector<double>& mv, double scale = 1.0) {
    TStreamData d;
    e.doer.reset(d, 0.0, mv.size() * kDt, kDt, scale, {});
    for (std::size_t at = 0; at < mv.size(); at += 5)
        e.doer.addData(mv.data() + at, static_cast<int>(std::min<std::size_t>(5, mv.size() - at)), d);
    TRitmStruc ritm;
    e.doer.endDataIntake(d, ritm);
    return d;
}

// The first `seconds` of lead 0 of an MIT-BIH record at 512 Hz.
std::vector<double> mitdbLead(const char* record, double seconds) {
    auto rec = ecgio::readWfdbRecord(std::string(ECG_OPEN_DIR) + "/mitdb/" + record);
    EXPECT_TRUE(rec.ok()) << rec.error;
    if (!rec.ok()) return {};
    auto mv = ecgio::resample(rec.value->samplesMv[0], rec.value->header.fsHz, 512.0);
    mv.resize(std::min(mv.size(), static_cast<std::size_t>(seconds * 512)));
    return mv;
}
}  // namespace

TEST(StreamDriver, FindsEveryBeatAtItsTimeAndBuildsCycles) {
    const auto ecg = testecg::makeEcg(512, 60, {0.8, 0.9, 0.7, 1.1});
    TEngine e;
    TStreamData data;
    e.doer.reset(data, 0.0, 60.0, kDt, 1.0, {});
    e.doer.addData(ecg.mv.data(), static_cast<int>(ecg.mv.size()), data);
    TRitmStruc ritm;
    e.doer.endDataIntake(data, ritm);

    // Every R maps onto a beat in input time; every beat clear of the detector's
    // 4 s learning time and of the cursor's end is found.
    const int delay = e.preprocessor.filterDelay();
    EXPECT_EQ(delay, 50 + 408);
    auto nearestBeat = [&](double t) {
        double best = 1e9;
        for (double b : ecg.rTimes) best = std::fabs(b - t) < std::fabs(best - t) ? b : best;
        return best;
    };
    std::vector<double> found;
    for (int k = 0; k < data.RRCount; ++k) {
        const double t = (data.RRs[k].RPos - delay) * kDt;
        EXPECT_NEAR(t, nearestBeat(t), 1.5 * kDt) << k;
        found.push_back(nearestBeat(t));
    }
    for (double t : ecg.rTimes) {
        const double filteredIndex = t * 512 + delay;
        if (filteredIndex > 4.5 * 512 && filteredIndex < data.AnalysedCount - 100)
            EXPECT_NE(std::find(found.begin(), found.end(), t), found.end()) << t;
    }
    EXPECT_GE(data.RRCount, 60);

    ASSERT_EQ(data.CyclesCount, data.RRCount - 1);
    for (int c = 0; c < data.CyclesCount; ++c) {
        const int r0 = data.RRs[c].RPos, r1 = data.RRs[c + 1].RPos;
        const TCycle& cyc = data.Cycles[c];
        EXPECT_EQ(cyc.Start, r0 + static_cast<int>(std::nearbyint((r1 - r0) * 0.6))) << c;
        EXPECT_EQ(cyc.Start + cyc.Points[cpR], r1) << c;
        if (c + 1 < data.CyclesCount)
            EXPECT_DOUBLE_EQ(cyc.HeartRate, 60.0 / ((data.Cycles[c + 1].Start - cyc.Start) * kDt)) << c;
    }
    // Every complete cycle carries its wave marks at the synthetic waves' times.
    for (int c = 1; c + 1 < data.CyclesCount; ++c) {
        const TCycle& cyc = data.Cycles[c];
        const int r = cyc.Points[cpR];
        EXPECT_EQ(cyc.TKind, tkPositive) << c;
        EXPECT_NEAR((cyc.Points[cpS] - r) * kDt, 0.025, 0.01) << c;
        EXPECT_NEAR((cyc.Points[cpT] - r) * kDt, 0.26, 0.01) << c;
        EXPECT_NEAR((cyc.Points[cpP] - r) * kDt, -0.16, 0.01) << c;
        EXPECT_NEAR((cyc.Points[cpQ] - r) * kDt, -0.025, 0.01) << c;
        EXPECT_TRUE(cyc.Measured) << c;
    }
}

TEST(StreamDriver, ResultsDoNotDependOnPortionSize) {
    const auto ecg = testecg::makeEcg(512, 30, {0.75, 0.85});
    auto run = [&](int portion) {
        TEngine e;
        TStreamData data;
        e.doer.reset(data, 0.0, 30.0, kDt, 1.0, {});
        for (std::size_t at = 0; at < ecg.mv.size(); at += portion)
            e.doer.addData(ecg.mv.data() + at, static_cast<int>(std::min<std::size_t>(portion, ecg.mv.size() - at)),
                           data);
        std::vector<int> r;
        for (int k = 0; k < data.RRCount; ++k) r.push_back(data.RRs[k].RPos);
        return r;
    };
    const auto a = run(5);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, run(1));
    EXPECT_EQ(a, run(4096));
}

TEST(StreamDriver, CapacityLimitsIntakeAndTheCallerSharesTheArrays) {
    TEngine e;
    TStreamData data;
    e.doer.reset(data, 0.0, 1.0, kDt, 1.0, {});
    ASSERT_EQ(data.Signal.size(), 512u);
    EXPECT_EQ(data.RRs.size(), 4u);  // three beats per second plus one
    const TStreamData early = data;  // a copy taken before any sample
    std::vector<double> samples(600);
    for (int i = 0; i < 600; ++i) samples[i] = i * 0.001;
    EXPECT_EQ(e.doer.addData(samples.data(), 500, data), 12);
    EXPECT_EQ(e.doer.addData(samples.data() + 500, 100, data), 0);
    EXPECT_EQ(data.SamplesCount, 512);
    EXPECT_EQ(e.doer.addData(samples.data() + 512, 10, data), 0);
    EXPECT_EQ(data.SamplesCount, 512);
    EXPECT_EQ(early.Signal[511], samples[511]) << "the early copy sees later writes";
    EXPECT_EQ(early.SamplesCount, 0) << "counts reach the caller only through a call";
}

TEST(StreamDriver, OnSampleRunsOncePerCursorStepAndTheCursorTrails) {
    const auto ecg = testecg::makeEcg(512, 10, {0.8});
    TEngine e;
    TStreamData data;
    struct Counter {
        int calls = 0;
        static void bump(void* self) { ++static_cast<Counter*>(self)->calls; }
    } counter;
    e.doer.reset(data, 0.0, 10.0, kDt, 1.0, TNotifyMethod{&Counter::bump, &counter});
    e.doer.addData(ecg.mv.data(), static_cast<int>(ecg.mv.size()), data);
    EXPECT_EQ(counter.calls, data.AnalysedCount);
    EXPECT_LE(data.AnalysedCount, e.doer.processedUpTo());
    EXPECT_LT(data.AnalysedCount, data.SamplesCount);
}

TEST(StreamDriver, EverySmoothingModeProcessesTheSignal) {
    const auto ecg = testecg::makeEcg(512, 30, {0.8, 0.9});
    for (auto mode : {TSmoothingMode::Adaptive, TSmoothingMode::Heuristic, TSmoothingMode::None}) {
        TEngineSettings s;
        s.preprocessing.smoothingMode = mode;
        s.selection.learnCycleNum = 10;
        TEngine e(s);
        int processedNotes = 0;
        e.doer.setNotifier([&](unsigned m, std::uintptr_t w, std::intptr_t) {
            if (m == kMsgProcessed && w == 2) ++processedNotes;
        });
        TStreamData data;
        e.doer.reset(data, 0.0, 30.0, kDt, 2.0, {});
        e.doer.addData(ecg.mv.data(), static_cast<int>(ecg.mv.size()), data);
        TRitmStruc ritm;
        e.doer.endDataIntake(data, ritm);
        const int m = static_cast<int>(mode);
        EXPECT_GT(processedNotes, 0) << m;
        EXPECT_GE(data.RRCount, 25) << m;
        EXPECT_TRUE(e.marker.referenceFound()) << m;
        EXPECT_EQ(e.marker.discardedCount(), 0) << m;
        // Processed is the filtered signal scaled by 2 (smoothing barely changes a clean R peak).
        const int r = data.RRs[5].RPos;
        EXPECT_NEAR(data.Processed[r], 2.0 * data.Filtered[r], 0.1) << m;
        if (mode == TSmoothingMode::Heuristic) EXPECT_GE(data.RRs[3].SmoothBegin, data.RRs[3].RPos);
    }
}

TEST(StreamDriver, UnusablePeriodReservesNothing) {
    TEngine e;
    TStreamData data;
    for (double dt : {0.0, -1.0, std::nan("")}) {
        e.doer.reset(data, 0.0, 10.0, dt, 1.0, {});
        const double x = 1.0;
        EXPECT_EQ(e.doer.addData(&x, 1, data), 0);
        EXPECT_EQ(data.SamplesCount, 0);
    }
}

// The cursor sees the same processed signal in mV whatever the input units: a
// recording fed as mV with scale 1 and as quarter-mV counts with scale 4 must look
// identical to the analysis, also in heuristic mode across a pause longer than 2.5 s.
TEST(StreamDriver, CursorSeesTheSameSignalWhateverTheScale) {
    const auto ecg =
        testecg::makeEcg(512, 40, {0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 3.2});
    struct Watch {
        TStreamData data;
        std::vector<double> seen;
        static void onSample(void* self) {
            auto* w = static_cast<Watch*>(self);
            w->seen.push_back(w->data.Processed[w->data.AnalysedCount]);
        }
    };
    auto run = [&](TSmoothingMode mode, double scale) {
        TEngineSettings s;
        s.preprocessing.smoothingMode = mode;
        TEngine e(s);
        Watch w;
        std::vector<double> counts;
        for (double v : ecg.mv) counts.push_back(v / scale);
        e.doer.reset(w.data, 0.0, 40.0, kDt, scale, TNotifyMethod{&Watch::onSample, &w});
        e.doer.addData(counts.data(), static_cast<int>(counts.size()), w.data);
        return w;
    };
    for (auto mode : {TSmoothingMode::Adaptive, TSmoothingMode::Heuristic, TSmoothingMode::None}) {
        const Watch mv = run(mode, 1.0), quarter = run(mode, 4.0);
        ASSERT_GT(mv.data.RRCount, 30);
        EXPECT_EQ(mv.data.RRCount, quarter.data.RRCount);
        ASSERT_EQ(mv.seen.size(), quarter.seen.size()) << "mode " << static_cast<int>(mode);
        int differ = 0, first = -1;
        for (std::size_t i = 0; i < mv.seen.size(); ++i) {
            if (mv.seen[i] != quarter.seen[i]) {
                if (first < 0) first = static_cast<int>(i);
                ++differ;
            }
        }
        EXPECT_EQ(differ, 0) << "mode " << static_cast<int>(mode) << ", first at sample " << first << ": "
                             << (first >= 0 ? mv.seen[first] : 0) << " vs " << (first >= 0 ? quarter.seen[first] : 0);
    }
}

// Each R-R record carries the heuristic zone of its own interval, also when an
// interval is longer than the 2.5 s by which the cursor follows the input (the zone
// of such an interval is made after the cursor has already made its record).
TEST(StreamDriver, EveryRecordCarriesTheSmoothingZoneOfItsOwnInterval) {
    const auto ecg = testecg::makeEcg(512, 40, {0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 3.2, 0.8, 0.8, 0.8, 3.0});
    TEngineSettings s;
    s.preprocessing.smoothingMode = TSmoothingMode::Heuristic;
    s.preprocessing.autoSearchSmoothPoints = false;  // zone = (previous R + indent, R - indent)
    TEngine e(s);
    const TStreamData d = analyse(e, ecg.mv);
    ASSERT_GE(d.RRCount, 30);
    const int indent = 15;  // round(0.03 s * 512)
    int longIntervals = 0;
    for (int k = 0; k + 1 < d.RRCount; ++k) {
        const TRRRecord& rec = d.RRs[k];
        // The zone is taken on the detected R indices; refinement moves an R by at most one.
        EXPECT_NEAR(rec.SmoothBegin, rec.RPos + indent, 1) << k;
        EXPECT_NEAR(rec.SmoothEnd, d.RRs[k + 1].RPos - indent, 1) << k;
        if ((d.RRs[k + 1].RPos - rec.RPos) * kDt > 2.5) ++longIntervals;
    }
    EXPECT_GE(longIntervals, 3);
}

// A sample that is no usable number (NaN, an infinity, or so large that the running
// sums would overflow) is taken as the last usable one (0 before any) and counted; the
// rest of the recording analyses exactly as if that value had arrived.
TEST(StreamDriver, UnusableSamplesAreHeldAndCounted) {
    const auto ecg = testecg::makeEcg(512, 30, {0.8, 0.9});
    std::vector<double> bad = ecg.mv, held = ecg.mv;
    const double inf = std::numeric_limits<double>::infinity();
    struct Hit {
        int at;
        double value;
    } hits[] = {{0, std::nan("")},    {10 * 512, std::nan("")}, {12 * 512 + 7, inf},
                {12 * 512 + 8, -inf}, {15 * 512 + 3, 1e308},    {15 * 512 + 4, 1e308},  // their sum overflows
                {18 * 512, -std::numeric_limits<double>::max()}};
    for (const Hit& h : hits) {
        bad[h.at] = h.value;
        held[h.at] = h.at == 0 ? 0.0 : held[h.at - 1];
    }
    TEngine eBad, eHeld;
    const TStreamData dBad = analyse(eBad, bad), dHeld = analyse(eHeld, held);
    EXPECT_EQ(eBad.doer.unusableSamples(), 7);
    EXPECT_EQ(eHeld.doer.unusableSamples(), 0);
    for (int i = 0; i < dBad.SamplesCount; ++i) {
        ASSERT_TRUE(std::isfinite(dBad.Filtered[i])) << i;
        ASSERT_EQ(dBad.Signal[i], dHeld.Signal[i]) << i;
        ASSERT_EQ(dBad.Processed[i], dHeld.Processed[i]) << i;
    }
    const auto peaks = rPeaks(dBad);
    EXPECT_EQ(peaks, rPeaks(dHeld));
    ASSERT_FALSE(peaks.empty());
    EXPECT_GT(peaks.back(), 25 * 512) << "beats are found to the end";
    EXPECT_EQ(eBad.marker.discardedCount(), eHeld.marker.discardedCount());

    // A new measurement starts with a clean count.
    TStreamData again;
    eBad.doer.reset(again, 0.0, 1.0, kDt, 1.0, {});
    EXPECT_EQ(eBad.doer.unusableSamples(), 0);
}

// A flat hold (a sensor that keeps its last value) leaves only rounding residue in
// the running sums, features of about 3e-16 that the threshold follows down; a
// feature at that level is no beat. Record 100 of MIT-BIH with ten seconds of its own
// value held at a few places.
TEST(StreamDriver, AFlatHoldInARealRecordGivesNoBeat) {
    const auto record = mitdbLead("100", 60);
    ASSERT_EQ(record.size(), 60u * 512);
    const int holdLength = 10 * 512;
    for (int holdFrom : {11034, 12622, 15401, 18180}) {
        std::vector<double> mv(record.begin(), record.begin() + holdFrom);
        mv.insert(mv.end(), holdLength, record[holdFrom]);
        mv.insert(mv.end(), record.begin() + holdFrom, record.end());
        TEngine e;
        const TStreamData d = analyse(e, mv);
        const int delay = e.preprocessor.filterDelay();
        int inHold = 0, after = 0;
        for (int r : rPeaks(d)) {
            // The filtered signal at index i trails the input by `delay` but already
            // sees the input up to i: it holds the last beat's tail for its first
            // second and the next beats from index holdFrom + holdLength on.
            if (r > holdFrom + delay + 512 && r < holdFrom + holdLength) ++inHold;
            if (r > holdFrom + holdLength + delay) ++after;
        }
        EXPECT_EQ(inHold, 0) << "hold from " << holdFrom;
        EXPECT_GE(after, 15) << "hold from " << holdFrom << ": the record goes on being analysed";
    }
}

// The detected R moves by at most one sample, towards a larger neighbour, the left
// one first; a neighbour that has not arrived does not count.
TEST(StreamDriver, RRefinementMovesOneSampleTowardsALargerNeighbour) {
    struct Case {
        std::vector<double> p;
        int r, count, expected;
    } cases[] = {
        {{1, 2, 3, 2, 1}, 2, 5, 2},  // already the peak
        {{1, 4, 3, 2, 1}, 2, 5, 1},  // left larger
        {{1, 2, 3, 4, 1}, 2, 5, 3},  // right larger
        {{1, 4, 3, 5, 1}, 2, 5, 1},  // both larger: the left one wins
        {{1, 3, 3, 3, 1}, 2, 5, 2},  // equal neighbours are not larger
        {{9, 4, 3, 2, 1}, 2, 5, 1},  // one sample, not up to the maximum
        {{3, 5, 1, 0, 0}, 0, 5, 1},  // no left neighbour at the first sample
        {{1, 1, 1, 1, 2, 9}, 4, 5, 4},  // sample 5 has not arrived
        {{1, 1, 1, 1, 2, 9}, 4, 6, 5},
    };
    for (const Case& c : cases) {
        TDynArrDbl p(c.p.size());
        std::copy(c.p.begin(), c.p.end(), p.begin());
        EXPECT_EQ(refineRPeak(p, c.r, c.count), c.expected) << "r " << c.r << ", case with p[r-1] "
                                                             << (c.r ? c.p[c.r - 1] : -1);
    }
}

// StartDelay is taken in samples, round(StartDelay / dt) with ties to even, and
// keeps the detector silent for 2 s plus that many samples.
TEST(StreamDriver, StartDelayShiftsTheDetectorStartBySamplesRoundedToEven) {
    struct Case {
        double delaySamples;  // StartDelay / dt
        int firstThreshold;   // first sample with a threshold
    } cases[] = {{0.0, 1024}, {2.5, 1026}, {3.5, 1028}, {300.4, 1324}};
    for (const Case& c : cases) {
        TEngine e;
        TStreamData d;
        e.doer.reset(d, c.delaySamples * kDt, 4.0, kDt, 1.0, {});
        const std::vector<double> zeros(1400, 0.0);
        e.doer.addData(zeros.data(), static_cast<int>(zeros.size()), d);
        EXPECT_EQ(d.Beats[c.firstThreshold - 1].Threshold, 0.0) << c.delaySamples;
        EXPECT_NE(d.Beats[c.firstThreshold].Threshold, 0.0) << c.delaySamples;
    }
}

// 0x1402 arrives once, when the reference exists; every 0x1409 describes the cycle
// just measured as the engine's records stand during the call.
TEST(StreamDriver, NotificationPayloadsDescribeTheReferenceAndTheMeasuredCycle) {
    const auto ecg = testecg::makeEcg(512, 40, {0.8, 0.85, 0.78});
    TEngineSettings s;
    s.selection.learnCycleNum = 12;
    s.selection.fastKorrThr = 1.01;  // no quick search: learning over 12 cycles
    TEngine e(s);
    struct Seen {
        int references = 0;
        std::vector<int> measured;
        std::vector<bool> sawReference;
    } seen;
    auto onMessage = [&](unsigned m, std::uintptr_t w, std::intptr_t l) {
        const TStreamData& d = e.doer.data();
        if (m == kMsgReferenceFound) {
            ++seen.references;
            EXPECT_EQ(w, 1u);
            EXPECT_EQ(l, 0);
            EXPECT_TRUE(e.marker.referenceFound());
            int references = 0;
            for (int c = 0; c < d.CyclesCount; ++c) references += d.Cycles[c].CycleStatus == csReference;
            EXPECT_EQ(references, 1);
            // Learning over 12 cycles: the 12th complete cycle ends at R 13 (record 13).
            EXPECT_EQ(d.RRCount, 14);
        }
        if (m == kMsgCycleMeasured) {
            ASSERT_NE(w, 0u);
            EXPECT_EQ(l, 0);
            const CycleInfo& info = *reinterpret_cast<const CycleInfo*>(w);
            const int c = info.CycleIndex;
            ASSERT_GE(c, 0);
            ASSERT_LT(c + 1, d.CyclesCount);
            const TCycle& cyc = d.Cycles[c];
            EXPECT_TRUE(cyc.Measured) << c;
            EXPECT_EQ(info.IsReference, cyc.CycleStatus == csReference ? 1 : 0) << c;
            EXPECT_EQ(info.Length, d.Cycles[c + 1].Start - cyc.Start) << c;
            EXPECT_EQ(info.AnalysedBeyond, d.AnalysedCount - d.Cycles[c + 1].Start) << c;
            EXPECT_EQ(info.CyclesLeft, d.CyclesCount - c) << c;
            seen.measured.push_back(c);
            seen.sawReference.push_back(info.IsReference != 0);
        }
    };
    e.doer.setNotifier(onMessage);
    e.marker.setNotifier(onMessage);
    const TStreamData d = analyse(e, ecg.mv);
    EXPECT_EQ(seen.references, 1);
    // Each measured cycle is reported once, the reference among them.
    std::vector<int> sorted = seen.measured;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    int measured = 0;
    for (int c = 0; c < d.CyclesCount; ++c) measured += d.Cycles[c].Measured;
    EXPECT_EQ(static_cast<int>(seen.measured.size()), measured);
    EXPECT_GE(measured, 30);
    EXPECT_EQ(std::count(seen.sawReference.begin(), seen.sawReference.end(), true), 1);
}

// In heuristic mode, until the first heuristic run, the processed signal follows the
// input 2.5 s behind: the processed-up-to index is max(1, round(SamplesCount - 2.5 s))
// and every sample is the filtered one times Scale.
TEST(StreamDriver, HeuristicModeFollowsTheInput2_5SecondsBehindUntilItsFirstRun) {
    struct Case {
        int samples;
        int processedUpTo;
    } cases[] = {{100, 1}, {1280, 1}, {1282, 2}, {3000, 1720}};
    for (const Case& c : cases) {
        TEngineSettings s;
        s.preprocessing.smoothingMode = TSmoothingMode::Heuristic;
        TEngine e(s);
        TStreamData d;
        e.doer.reset(d, 0.0, 10.0, kDt, 2.0, {});
        std::vector<double> x(c.samples);
        for (int i = 0; i < c.samples; ++i) x[i] = 0.3 + 0.001 * i;  // no beat: no heuristic run
        e.doer.addData(x.data(), c.samples, d);
        EXPECT_EQ(e.doer.processedUpTo(), c.processedUpTo) << c.samples;
        for (int i = 0; i < c.samples; ++i) ASSERT_EQ(d.Processed[i], 2.0 * d.Filtered[i]) << c.samples << " " << i;
    }
}
