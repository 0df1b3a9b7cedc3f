// TRitmManager: the rhythm and HRV record filled at the end of intake.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SyntheticEcg.h"
#include "engine/core/Numeric.h"
#include "engine/core/RhythmConclusions.h"
#include "engine/core/TAlgDoer.h"
#include "engine/core/TRitmManager.h"

using namespace strovel;

namespace {

constexpr double kMs = 0.001;  // a sample period that makes sample indices milliseconds

TDynArrRR peaksAt(const std::vector<int>& positions) {
    TDynArrRR rrs(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) rrs[i].RPos = positions[i];
    return rrs;
}

// R peaks (in ms) separated by the given intervals, starting at 1000 ms.
TDynArrRR fromIntervals(const std::vector<int>& intervals) {
    std::vector<int> p{1000};
    for (int iv : intervals) p.push_back(p.back() + iv);
    return peaksAt(p);
}

TRitmStruc run(TRitmManager& m, const TDynArrRR& rrs) {
    TRitmStruc r;
    m.compute(rrs, static_cast<int>(rrs.size()), kMs, r);
    return r;
}

TRhythmSettings noCorrection() {
    TRhythmSettings s;
    s.correction = false;
    return s;
}

std::vector<double> values(const TDynArrDbl& a) { return {a.begin(), a.end()}; }

}  // namespace

TEST(RhythmManager, FewerThanThreePeaksLeaveTheRecordEmpty) {
    TRitmManager m;
    TRitmStruc r = run(m, fromIntervals({800, 820, 790, 810}));
    ASSERT_EQ(r.Params.size(), static_cast<std::size_t>(hpCount));
    // The same record reused for a measurement that found only two peaks.
    m.compute(fromIntervals({800}), 2, kMs, r);
    EXPECT_TRUE(r.NN.empty());
    EXPECT_TRUE(r.NNRaw.empty());
    EXPECT_TRUE(r.Spectrum.empty());
    EXPECT_TRUE(r.Params.empty());
    EXPECT_TRUE(r.Diagnoses.empty());
    for (double h : r.Histogram) EXPECT_EQ(h, 0.0);
    EXPECT_EQ(r.BinWidth, 0.0);
    EXPECT_EQ(r.FreqAxis[1], 0.0);
    EXPECT_EQ(r.Corrected, 0);
    EXPECT_TRUE(m.debugData().interpolated.empty());
}

// Two intervals: RMSSD over one difference and a spectrum of two bins refined.
TEST(RhythmManager, ThreePeaksGiveTwoIntervalsAndAllFigures) {
    TRitmManager m(noCorrection());
    const TRitmStruc r = run(m, peaksAt({1000, 1800, 2700}));
    EXPECT_EQ(values(r.NN), (std::vector<double>{800, 900}));
    ASSERT_EQ(r.Params.size(), static_cast<std::size_t>(hpCount));
    const double sd = std::sqrt(5000.0);
    EXPECT_DOUBLE_EQ(r.Params[hpHeartRate].Value, 60000.0 / 850);
    EXPECT_EQ(r.Params[hpMeanNN].Value, 850);
    EXPECT_EQ(r.Params[hpSDNN].Value, 71);
    EXPECT_DOUBLE_EQ(r.Params[hpRMSSD].Value, 100);
    EXPECT_DOUBLE_EQ(r.Params[hpPNN50].Value, 100);
    EXPECT_DOUBLE_EQ(r.Params[hpCV].Value, sd / 850 * 100);
    EXPECT_EQ(r.Params[hpMo].Value, 825);  // two classes of 50 %: the first wins
    EXPECT_EQ(r.Params[hpAMo].Value, 50);
    EXPECT_EQ(r.Params[hpMxDMn].Value, 100);
    EXPECT_DOUBLE_EQ(r.Params[hpStressIndex].Value, 50 / (2 * 0.825 * 0.1));
    EXPECT_EQ(r.Spectrum.size(), 11u);
    EXPECT_DOUBLE_EQ(r.BinWidth, 1 / (10 * 5 * 0.25));
    ASSERT_EQ(r.Diagnoses.size(), 3u);
}

TEST(RhythmManager, ParametersInDisplayOrderWithRoundedMeanAndSdnn) {
    TRitmManager m(noCorrection());
    const TRitmStruc r = run(m, fromIntervals({800, 850, 780, 900}));
    const std::vector<std::string> names{"ЧСС, уд./мин.", "NN, мс.",    "SDNN, мс.", "RMSSD, мс.",
                                         "pNN50, %",      "CV, %",      "HRV tr.index", "Mo, мс.",
                                         "AMo, %",        "MxDMn, мс.", "Инд. напряжения", "LFn, %",
                                         "HFn, %",        "LF/HF"};
    ASSERT_EQ(r.Params.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(r.Params[i].Name, names[i]);
    EXPECT_EQ(r.Params[hpMeanNN].Value, 832);  // 832.5, ties to even
    EXPECT_EQ(r.Params[hpSDNN].Value, 54);     // 53.77
    EXPECT_EQ(r.Params[hpTriangularIndex].Value, 4);
    EXPECT_EQ(r.Params[hpMo].Value, 775);
    EXPECT_EQ(r.Params[hpAMo].Value, 25);
    EXPECT_DOUBLE_EQ(r.Params[hpStressIndex].Value, 25 / (2 * 0.775 * 0.12));
    EXPECT_EQ(r.Diagnoses[ckPulse].Level, 3);  // 72 beats per minute
}

TEST(RhythmManager, SharesToOneDecimalAndLfHfToTwo) {
    std::vector<int> iv;
    for (int i = 0; i < 300; ++i) iv.push_back(800 + static_cast<int>(40 * std::sin(i * 0.5)));
    TRitmManager m(noCorrection());
    const TRitmStruc r = run(m, fromIntervals(iv));
    for (int p : {hpLFn, hpHFn}) {
        const double v = r.Params[p].Value;
        EXPECT_GT(v, 0.0);
        EXPECT_NEAR(v, r.Shares[p == hpLFn ? 1 : 2], 0.05 + 1e-12);
        EXPECT_DOUBLE_EQ(v * 10, std::round(v * 10));
    }
    EXPECT_NEAR(r.Params[hpLFHF].Value, r.Shares[1] / r.Shares[2], 0.005 + 1e-12);
}

// Without a spectrum that resolves the bands, or without any variability, LFn,
// HFn and LF/HF are absent (-1), and LF/HF takes no grade colour; the vegetative
// conclusion, which rests on the time domain, is still given.
TEST(RhythmManager, BalanceParametersAbsentWithoutEvidence) {
    TRitmManager m(noCorrection());
    // Three peaks 800 and 801 ms apart: a rigid rhythm, graded red.
    const TRitmStruc three = run(m, peaksAt({1000, 1800, 2601}));
    // R times every 0.8 s read as decimal seconds: intervals equal up to rounding.
    std::vector<double> times, intervals;
    for (int i = 0; i < 300; ++i) {
        const double s0 = 1.0 + 0.8 * i, s1 = 1.0 + 0.8 * (i + 1);
        times.push_back(s0 * 1000.0);
        intervals.push_back((s1 - s0) * 1000.0);
    }
    TRitmStruc regular;
    m.computeFromIntervals(times, intervals, regular);

    for (const TRitmStruc* r : {&three, static_cast<const TRitmStruc*>(&regular)}) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(r->Shares[k], -1.0) << k;
        for (int p : {hpLFn, hpHFn, hpLFHF}) EXPECT_EQ(r->Params[p].Value, -1.0) << p;
        EXPECT_EQ(r->Params[hpLFHF].Colour, kWindowTextColour);
        ASSERT_EQ(r->Diagnoses.size(), 3u);
    }
    EXPECT_EQ(three.Diagnoses[ckVegetative].Level, 1);
    EXPECT_EQ(three.Diagnoses[ckVegetative].Colour, kRedColour);
}

TEST(RhythmManager, EnglishTextsOnceSwitched) {
    TRitmManager m;
    m.setEnglish(true);
    const TRitmStruc r = run(m, fromIntervals({800, 850, 780, 900, 810, 790}));
    EXPECT_EQ(r.Params[hpHeartRate].Name, "HR, bpm");
    EXPECT_EQ(r.Params[hpStressIndex].Name, "Stress index");
    EXPECT_EQ(r.Diagnoses[ckPulse].Title, "Pulse:");
    EXPECT_EQ(r.Diagnoses[ckVegetative].Title, "Vegetative nervous system:");
    m.setEnglish(false);
    EXPECT_EQ(run(m, fromIntervals({800, 850, 780, 900, 810, 790})).Params[hpHeartRate].Name, "ЧСС, уд./мин.");
}

// One interval of three times the others is an artefact: the corrected series
// takes its neighbours' line, the source series keeps it.
TEST(RhythmManager, CorrectionReplacesAnArtefactButKeepsTheSource) {
    std::vector<int> iv{800, 810, 790, 805, 795, 800, 810, 790, 805, 800, 2400, 820,
                        800, 810, 790, 805, 795, 800, 810, 790};
    TRitmManager m;
    const TRitmStruc corrected = run(m, fromIntervals(iv));
    EXPECT_EQ(corrected.NNRaw[10], 2400);
    EXPECT_DOUBLE_EQ(corrected.NN[10], (800 + 820) / 2.0);
    EXPECT_EQ(corrected.Corrected, 1);
    EXPECT_LT(corrected.Params[hpMxDMn].Value, 100);

    m.setSettings(noCorrection());
    const TRitmStruc raw = run(m, fromIntervals(iv));
    EXPECT_EQ(values(raw.NN), values(raw.NNRaw));
    EXPECT_EQ(raw.Corrected, 0);
    EXPECT_EQ(raw.Params[hpMxDMn].Value, 2400 - 790);
}

// A rigid rhythm is graded far below the norm in both rules; red then marks the
// conclusions and the LF/HF parameter that goes with the vegetative one.
TEST(RhythmManager, LfHfTakesTheColourOfTheVegetativeConclusion) {
    std::vector<int> iv;
    for (int i = 0; i < 120; ++i) iv.push_back(i % 2 ? 801 : 800);
    TRitmManager m;
    const TRitmStruc r = run(m, fromIntervals(iv));
    EXPECT_EQ(r.Diagnoses[ckVariability].Level, 1);
    EXPECT_EQ(r.Diagnoses[ckVegetative].Level, 1);
    EXPECT_EQ(r.Diagnoses[ckVegetative].Colour, kRedColour);
    EXPECT_EQ(r.Params[hpLFHF].Colour, kRedColour);
    EXPECT_EQ(r.Params[hpHeartRate].Colour, kWindowTextColour);
    EXPECT_EQ(r.Diagnoses[ckPulse].Colour, kWindowTextColour);
}

TEST(RhythmManager, TwoBandModeGivesVlfMinusOne) {
    TRhythmSettings s;
    s.twoBands = true;
    TRitmManager m(s);
    std::vector<int> iv;
    for (int i = 0; i < 300; ++i) iv.push_back(800 + static_cast<int>(40 * std::sin(i * 0.5)));
    const TRitmStruc r = run(m, fromIntervals(iv));
    EXPECT_EQ(r.Shares[0], -1.0);
    EXPECT_NEAR(r.Shares[1] + r.Shares[2], 100.0, 1e-9);
}

// What the rhythm debug window draws and dumps comes from the same computation.
TEST(RhythmManager, KeepsTheIntermediateSeriesAndCallsTheDebugHookWhenAsked) {
    std::vector<int> iv;
    for (int i = 0; i < 200; ++i) iv.push_back(800 + static_cast<int>(40 * std::sin(i * 0.7)));
    TRhythmSettings s;
    TRitmManager m(s);
    int calls = 0;
    m.setDebugHook([&](const TRitmManager& mgr, const TRitmStruc& rec) {
        ++calls;
        EXPECT_TRUE(mgr.debugData().spectrum.sharesWith(rec.Spectrum));
    });
    const TRitmStruc r = run(m, fromIntervals(iv));
    EXPECT_EQ(calls, 0);

    const TRitmDebugData& d = m.debugData();
    ASSERT_EQ(d.nodeX.size(), iv.size() + 1);
    ASSERT_EQ(d.nodeY.size(), iv.size() + 1);
    EXPECT_EQ(d.nodeY[iv.size()], r.NN[iv.size() - 1]);
    EXPECT_DOUBLE_EQ(d.nodeX[0], 1000);
    EXPECT_DOUBLE_EQ(d.interpolated[0] + d.meanIntervalMs, r.NN[0]);
    EXPECT_EQ(d.quantMs, 250);
    EXPECT_DOUBLE_EQ(d.binsPerHz * r.BinWidth, 1.0);

    s.showDbgWindow = true;
    m.setSettings(s);
    run(m, fromIntervals(iv));
    EXPECT_EQ(calls, 1);
}

TEST(RhythmManager, QuantOfZeroFromADamagedFileIsTakenAsOneMs) {
    TRhythmSettings s;
    s.quantMs = 0;
    TRitmManager m(s);
    const TRitmStruc r = run(m, fromIntervals({800, 850, 780, 900}));
    EXPECT_EQ(m.debugData().quantMs, 1);
    EXPECT_EQ(m.debugData().interpolated.size(), 2430u + 2);
    EXPECT_FALSE(r.Spectrum.empty());
}

TEST(RhythmManager, RejectsPeaksThatDoNotIncreaseOrAreNotStored) {
    TRitmManager m;
    TRitmStruc r;
    EXPECT_THROW(m.compute(peaksAt({1000, 1800, 1800, 2600}), 4, kMs, r), EEngineError);
    EXPECT_THROW(m.compute(peaksAt({1000, 1800, 1700}), 3, kMs, r), EEngineError);
    EXPECT_THROW(m.compute(peaksAt({1000, 1800, 2600}), 4, kMs, r), EEngineError);
}

// End of intake hands the engine's R peaks to the rhythm manager.
TEST(RhythmManager, EndOfIntakeFillsTheRecordFromTheEnginesPeaks) {
    const double dt = 1.0 / 512;
    const auto ecg = testecg::makeEcg(512, 40, {0.8, 0.9, 0.7, 1.1});
    TEngine e;
    e.ritm.setEnglish(true);
    TStreamData data;
    e.doer.reset(data, 0.0, 40.0, dt, 1.0, {});
    e.doer.addData(ecg.mv.data(), static_cast<int>(ecg.mv.size()), data);
    TRitmStruc r;
    e.doer.endDataIntake(data, r);
    ASSERT_GE(data.RRCount, 30);
    ASSERT_EQ(r.NNRaw.size(), static_cast<std::size_t>(data.RRCount - 1));
    for (int i = 0; i + 1 < data.RRCount; ++i)
        EXPECT_DOUBLE_EQ(r.NNRaw[i], (data.RRs[i + 1].RPos - data.RRs[i].RPos) * dt * 1000) << i;
    EXPECT_EQ(r.Params.size(), static_cast<std::size_t>(hpCount));
    EXPECT_EQ(r.Params[hpMeanNN].Name, "NN, ms");
    EXPECT_NEAR(r.Params[hpMeanNN].Value, 875, 10);  // the four intervals average 875 ms
}
