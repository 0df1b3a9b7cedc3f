// Real recordings through the model give what the engine session of tessaryn-cli
// gives for the same samples; recalculation, progress, re-entry and teardown on them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "analysis/core/files/TsrFile.h"
#include "analysis/core/signal/SignalFiles.h"
#include "SignalTestSupport.h"
#include "tools/cli/EngineSession.h"
#include "tools/cli/InputSignal.h"
#include "tests/engine/SyntheticEcg.h"

using namespace tessaryn;
using namespace signal_test;

namespace {

// Path of the recording in the source tree that several tests load.
const std::string kShippedRecord = std::string(SOURCE_DIR) + "/data/mitdb100-3min.tsr";

// The engine the command-line tool's session drives, bound as the application binds it.
const tessaryn::TEngineApi& cliEngine() { return *engine(); }

// Reads the recording, passes its sample period out through `period` and returns its samples in
// mV.
std::vector<double> shippedSamples(double& period) {
    auto read = readTsrFile(kShippedRecord);
    EXPECT_TRUE(read.ok()) << read.message;
    period = read.value->header.samplePeriodSec;
    return read.value->samplesMv;
}

// Counts each observer callback, so tests can compare them with the engine session's notification
// counts.
struct CountingObserver : TSignalObserver {
    int measured = 0, references = 0, processedSamples = 0;
    void engineCycleMeasured(const TSignal&, const strovel::CycleInfo&) override { ++measured; }
    void engineReferenceFound(const TSignal&) override { ++references; }
    void sampleProcessed(const TSignal&, int, double) override { ++processedSamples; }
};

// Everything the model shows of a finished signal against the session's run.
void expectSameResults(const TSignal& s, const cli::AnalysisRun& run) {
    // Compares the model's stream data field by field with the session's.
    const strovel::TStreamData& a = s.data();
    const strovel::TStreamData& b = run.data;
    // Counts are asserted before the loops below index by them.
    ASSERT_EQ(a.SamplesCount, b.SamplesCount);
    EXPECT_EQ(a.AnalysedCount, b.AnalysedCount);
    ASSERT_EQ(a.RRCount, b.RRCount);
    ASSERT_EQ(a.CyclesCount, b.CyclesCount);
    for (int k = 0; k < a.RRCount; ++k) {
        EXPECT_EQ(a.RRs[k].RPos, b.RRs[k].RPos) << "R peak " << k;
        // Each R-R entry and each cycle carries six marks that must all match.
        for (int m = 0; m < 6; ++m) EXPECT_EQ(a.RRs[k].Strokes[m], b.RRs[k].Strokes[m]);
    }
    for (int c = 0; c < a.CyclesCount; ++c) {
        EXPECT_EQ(a.Cycles[c].Start, b.Cycles[c].Start);
        EXPECT_EQ(a.Cycles[c].CycleStatus, b.Cycles[c].CycleStatus) << "cycle " << c;
        EXPECT_EQ(a.Cycles[c].Korrelation, b.Cycles[c].Korrelation);
        for (int m = 0; m < 6; ++m) EXPECT_EQ(a.Cycles[c].Points[m], b.Cycles[c].Points[m]);
    }
    EXPECT_EQ(s.referenceFound(), run.referenceFound);
    EXPECT_EQ(s.goodCycles(), run.goodCycles);
    EXPECT_EQ(s.discardedCycles(), run.discardedCycles);
    // Good and discarded counts and the T-wave mode must match the session's as well.
    EXPECT_EQ(s.tWaveMode(), run.tMode);
    ASSERT_EQ(s.averagedCycle().Samples.size(), run.averaged.Samples.size());
    for (std::size_t i = 0; i < run.averaged.Samples.size(); ++i)
        EXPECT_EQ(s.averagedCycle().Samples[i], run.averaged.Samples[i]);

    // Mean R-R interval and every additional parameter must match exactly, empty ones included.
    EXPECT_EQ(s.meanRRIntervalMs(), run.meanRRms);
    const strovel::TAddParameters add = s.additionalParameters();
    for (int i = 0; i < strovel::apCount; ++i) EXPECT_EQ(add.Values[i], run.addParameters.Values[i]) << "parameter " << i;

    const TParametersSet p = s.FillParametersSet();
    // The parameter set only carries these values once a reference exists, so they are compared
    // only then.
    if (run.referenceFound) {
        EXPECT_EQ(p.HeartRate, run.hrvMeanRate);
        EXPECT_EQ(p.HeartRateVariability, static_cast<double>(run.hrvPercent));
        EXPECT_EQ(p.SymmPositiveMean, static_cast<double>(run.symmPositiveMean));
        EXPECT_EQ(p.SymmPositiveStdDev, static_cast<double>(run.symmPositiveStdDev));
        EXPECT_EQ(p.SymmNegativeMean, static_cast<double>(run.symmNegativeMean));
    }

    // The rhythm analysis must match in its NN intervals, parameter values and diagnosis levels.
    const strovel::TRitmStruc& r = s.ritm();
    ASSERT_EQ(r.NN.size(), run.ritm.NN.size());
    for (std::size_t i = 0; i < r.NN.size(); ++i) EXPECT_EQ(r.NN[i], run.ritm.NN[i]);
    ASSERT_EQ(r.Params.size(), run.ritm.Params.size());
    for (std::size_t i = 0; i < r.Params.size(); ++i) EXPECT_EQ(r.Params[i].Value, run.ritm.Params[i].Value);
    ASSERT_EQ(r.Diagnoses.size(), run.ritm.Diagnoses.size());
    for (std::size_t i = 0; i < r.Diagnoses.size(); ++i) EXPECT_EQ(r.Diagnoses[i].Level, run.ritm.Diagnoses[i].Level);

    // The heart diagram's values come from the same results.
    const THeartVisParams hv = s.BuildHeartVisParams();
    // Turns a duration in seconds into whole milliseconds, or into a null value when it is empty;
    // for example, 0.0804 s becomes 80.
    auto ms = [](const std::optional<double>& v) { return v ? QVariant(int(std::nearbyint(*v * 1000))) : QVariant(); };
    EXPECT_EQ(hv[hvPQ], ms(run.addParameters.Values[strovel::apPQInterval]));
    EXPECT_EQ(hv[hvQT], ms(run.addParameters.Values[strovel::apQTInterval]));
    EXPECT_EQ(hv[hvQRS], ms(run.addParameters.Values[strovel::apQRS]));
    EXPECT_EQ(hv[hvPathologicalQ].toInt(), run.infarctStatus);
    if (run.referenceFound) {
        // R-R in ms is 60 000 over the mean rate, so 75 per minute gives 800.
        EXPECT_EQ(hv[hvRR].toInt(), int(std::nearbyint(60.0 / run.hrvMeanRate * 1000.0)));
    }
    // Rhythm and balance come from diagnoses 1 and 2, so they are checked only when at least three
    // diagnoses exist.
    if (run.ritm.Diagnoses.size() >= 3) {
        EXPECT_EQ(hv[hvRhythm].toInt(), run.ritm.Diagnoses[1].Level);
        EXPECT_EQ(hv[hvBalance].toInt(), run.ritm.Diagnoses[2].Level);
    }
}

}  // namespace

// The command-line engine session analyses the samples first, and the model must then reproduce
// its results on the same engine.
TEST(SignalModelOnRecords, ShippedRecordGivesTheEngineSessionsResults) {
    double period = 0;
    const std::vector<double> samples = shippedSamples(period);
    const cli::AnalysisRun run = cli::analyse(cliEngine(), samples, period);
    ASSERT_TRUE(run.referenceFound);
    ASSERT_GT(run.data.RRCount, 200);

    TSignal s(engine());
    CountingObserver counts;
    // The observer is attached before the engine starts, so it sees every notification of the
    // load.
    s.addObserver(&counts);
    s.startEngine(0);
    // Loading the file runs the whole signal through the model and finishes it.
    const TLoadOutcome loaded = loadTsrFile(s, kShippedRecord);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    EXPECT_EQ(s.state(), TSignal::TState::Finished);
    EXPECT_EQ(s.Kind(), skStored);
    EXPECT_EQ(s.Scale(), 1.0);
    expectSameResults(s, run);

    // The engine's notifications reach the observers once each.
    EXPECT_EQ(counts.measured, run.notifications.at(strovel::kMsgCycleMeasured));
    // Exactly one reference is reported for the whole record.
    EXPECT_EQ(counts.references, 1);
    std::int32_t stCount = 0;
    // actualSTList returns the list and writes its length through the argument.
    const strovel::TDynTST st = s.actualSTList(stCount);
    EXPECT_EQ(stCount, run.stActualCount);
    ASSERT_GT(stCount, 10);
    EXPECT_EQ(st[static_cast<std::size_t>(stCount - 1)].Symmetry, run.stActual[static_cast<std::size_t>(stCount - 1)].Symmetry);
    // One sample callback arrives for each analysed sample.
    EXPECT_EQ(counts.processedSamples, run.data.AnalysedCount);

    // Per-sample status: each cycle's samples carry its status up to the next cycle.
    const auto& d = s.data();
    ASSERT_EQ(s.statusArray().size(), static_cast<std::size_t>(d.SamplesCount));
    // The sample just before the first cycle starts has status 0.
    EXPECT_EQ(s.statusArray()[static_cast<std::size_t>(d.Cycles[0].Start) - 1], 0);
    for (int c = 0; c + 1 < d.CyclesCount; ++c) {
        // The first and last samples of each cycle carry that cycle's status.
        EXPECT_EQ(s.statusArray()[static_cast<std::size_t>(d.Cycles[c].Start)], d.Cycles[c].CycleStatus);
        EXPECT_EQ(s.statusArray()[static_cast<std::size_t>(d.Cycles[c + 1].Start) - 1], d.Cycles[c].CycleStatus);
    }
    // counts is declared after s and is destroyed first, so it is detached here.
    s.removeObserver(&counts);
}

// A 500 Hz recording checks that the model keeps the record's own period instead of 1/512.
TEST(SignalModelOnRecords, RecordAtItsOwnRateOfFiveHundredHertzGivesTheSessionsResults) {
    const auto in = cli::loadInput(std::string(ECG_OPEN_DIR) + "/ludb/1.hea", 1);
    ASSERT_TRUE(in.signal) << in.error;
    ASSERT_EQ(in.signal->rateHz, 500.0);
    const double period = 1.0 / 500.0;
    const cli::AnalysisRun run = cli::analyse(cliEngine(), in.signal->mv, period);
    TSignal s(engine());
    // The samples are loaded as a stored signal with no start time.
    ASSERT_TRUE(loadStoredSignal(s, in.signal->mv, 0.0, "ludb 1", period));
    EXPECT_EQ(s.SamplePeriod(), period);
    expectSameResults(s, run);
}

// Recalculation must keep the caption, start time, kind and mode, and give the session's results
// again.
TEST(SignalModelOnRecords, RecalculationFeedsTheSameSamplesAgainWithTheSameDescription) {
    double period = 0;
    const std::vector<double> samples = shippedSamples(period);
    const cli::AnalysisRun run = cli::analyse(cliEngine(), samples, period);
    MainWindow main;
    TSignal s(engine(), main.handle());
    ASSERT_TRUE(loadTsrFile(s, kShippedRecord).ok);
    const std::string caption = s.Caption();
    const TDateTime start = s.StartTime();
    // Messages from the load are cleared, so only the recalculation's are counted.
    main.messages.clear();

    ASSERT_TRUE(s.Recalculate());
    EXPECT_EQ(s.state(), TSignal::TState::Finished);
    EXPECT_EQ(s.Caption(), caption);
    EXPECT_EQ(s.StartTime(), start);
    EXPECT_EQ(s.Kind(), skStored);
    EXPECT_EQ(s.InputMode(), imStored);
    // Recalculating announces the signal exactly once.
    EXPECT_EQ(main.count(kMsgSignalBegan), 1);
    expectSameResults(s, run);
}

// app() is created first because the finished message is posted, not sent, and needs an event loop
// to be delivered.
TEST(SignalModelOnRecords, ProgressDuringLiveInputThenOneFinalRecordAndTheFinishedMessage) {
    double period = 0;
    const std::vector<double> samples = shippedSamples(period);
    app();
    MainWindow main;
    TSignal s(engine(), main.handle());
    // The 260 s reserved exceed the record, so every append below reports room left.
    const double duration = 260.0;  // a live recording reserves more than it gets
    ASSERT_TRUE(s.BeginSignal(skStored, "live", 5.0, duration, period, 46000.5, imLive));
    EXPECT_EQ(main.messages.back().msg, kMsgSignalBegan);
    bool referenceBefore = false;
    // Samples go in five at a time, the last chunk smaller if the total is not a multiple of five.
    for (std::size_t at = 0; at < samples.size(); at += 5) {
        const int n = static_cast<int>(std::min<std::size_t>(5, samples.size() - at));
        const std::size_t before = main.progress.size();
        ASSERT_GT(s.AppendSamples(samples.data() + at, n), 0);
        // Records that at least one progress report came in during intake.
        if (main.progress.size() > before) referenceBefore = true;
        // Nothing is reported before the engine has a reference and two cycles.
        if (!s.referenceFound() || s.data().CyclesCount <= 1) {
            EXPECT_EQ(main.progress.size(), before);
        }
    }
    ASSERT_TRUE(referenceBefore);
    // Reports made during intake are never final and have no additional parameters.
    for (const TInfoStruc& p : main.progress) {
        EXPECT_EQ(p.Final, 0);
        for (const auto& v : p.AddParameters.Values) EXPECT_FALSE(v.has_value()) << "the averaged cycle is not there yet";
    }
    const std::size_t during = main.progress.size();
    ASSERT_TRUE(s.FinishSignal());
    // Finishing adds exactly one report, the final one.
    ASSERT_EQ(main.progress.size(), during + 1);
    const TInfoStruc& last = main.progress.back();
    EXPECT_EQ(last.Final, 1);
    EXPECT_EQ(last.CyclesTotal, s.goodCycles() + s.discardedCycles());
    EXPECT_EQ(last.CyclesDiscarded, s.discardedCycles());
    EXPECT_EQ(last.HeartRate, s.FillParametersSet().HeartRate);
    EXPECT_TRUE(last.AddParameters.Values[strovel::apQTInterval].has_value());
    EXPECT_EQ(last.AddParameters.Values, s.additionalParameters().Values);
    EXPECT_EQ(s.InputMode(), imStored);
    // kMsgResultPages is counted over all wParams, and none is sent once a reference was found.
    EXPECT_EQ(main.count(kMsgResultPages), 0) << "a reference was found";

    EXPECT_EQ(main.count(kMsgSignalFinished), 0) << "posted, not sent";
    QCoreApplication::processEvents();
    EXPECT_EQ(main.count(kMsgSignalFinished), 1);
}

// An observer runs inside the engine's call; the engine must not be re-entered.
TEST(SignalModelOnRecords, CallsFromInsideTheEngineAreRefusedAndTheAnalysisIsUnharmed) {
    // The session's results are the yardstick the disturbed analysis must still meet.
    double period = 0;
    const std::vector<double> samples = shippedSamples(period);
    const cli::AnalysisRun run = cli::analyse(cliEngine(), samples, period);

    // Tries every intake call from inside engine callbacks: once at sample 1000 and on cycle
    // measurements until two tries are made.
    struct Reenter : TSignalObserver {
        TSignal* s = nullptr;
        std::vector<double> extra = std::vector<double>(100, 0.5);
        int tries = 0, accepted = 0;
        void attempt() {
            ++tries;
            // A call counts as accepted if it reports room left or returns true; all four should
            // be refused.
            accepted += s->AppendSamples(extra.data(), 100) != 0;
            accepted += s->FinishSignal();
            accepted += s->Recalculate();
            accepted += s->BeginSignal(skStored, "x", 0, 10, 0.002, 0, imStored);
        }
        void sampleProcessed(const TSignal&, int i, double) override {
            if (i == 1000) attempt();
        }
        void engineCycleMeasured(const TSignal&, const strovel::CycleInfo&) override {
            if (tries < 2) attempt();
        }
    } reenter;
    TSignal s(engine());
    reenter.s = &s;
    s.addObserver(&reenter);
    s.startEngine(0);
    ASSERT_TRUE(loadStoredSignal(s, samples, 0.0, "record", period));
    // Exactly two attempts are made, whichever callbacks trigger them.
    EXPECT_EQ(reenter.tries, 2);
    EXPECT_EQ(reenter.accepted, 0);
    expectSameResults(s, run);
}

// The program may go away in the middle of an analysis: the engine must never call
// the model afterwards, and the next analysis must start clean.
TEST(SignalModelOnRecords, DeletingTheModelInsideOrBetweenEngineCallsIsSafe) {
    // Deleter destroys the model from inside the 20th cycle callback and counts any callback that
    // arrives after that.
    double period = 0;
    const std::vector<double> samples = shippedSamples(period);

    struct Deleter : TSignalObserver {
        std::unique_ptr<TSignal>* owner = nullptr;
        int measured = 0, afterDelete = 0;
        void engineCycleMeasured(const TSignal&, const strovel::CycleInfo&) override {
            if (!owner->get()) {
                ++afterDelete;
                return;
            }
            // Resetting the owner deletes the model while the engine is still inside its call.
            if (++measured == 20) owner->reset();
        }
        void sampleProcessed(const TSignal&, int, double) override {
            if (!owner->get()) ++afterDelete;
        }
    } deleter;
    MainWindow main;
    auto s = std::make_unique<TSignal>(engine(), main.handle());
    deleter.owner = &s;
    s->addObserver(&deleter);
    s->startEngine(0);
    // A raw pointer is kept because s becomes null during the append below.
    TSignal* raw = s.get();
    // The duration equals the record's length, so the capacity is exactly the sample count.
    ASSERT_TRUE(raw->BeginSignal(skStored, "record", 0.0, samples.size() * period, period, 0.0, imStored));
    EXPECT_EQ(raw->AppendSamples(samples.data(), static_cast<int>(samples.size())), 0);
    // The model was deleted inside the append.
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(deleter.afterDelete, 0);

    // Deleted between calls while receiving.
    {
        // This model is destroyed at the end of the block while still receiving.
        TSignal between(engine(), main.handle());
        between.startEngine(0);
        between.BeginSignal(skStored, "half", 0.0, samples.size() * period, period, 0.0, imStored);
        between.AppendSamples(samples.data(), static_cast<int>(samples.size() / 2));
    }
    // Whatever reaches the engine next, nothing of the old model is called.
    strovel::TStreamData scratch;
    // Feeding the engine directly with its own scratch stream must not reach either deleted model.
    engine()->AddData(samples.data(), 5000, &scratch);

    // The engine runs on for the next user without any call into the old models.
    const cli::AnalysisRun run = cli::analyse(cliEngine(), samples, period);
    // A fresh model on the same engine must still match a clean session run.
    TSignal next(engine());
    ASSERT_TRUE(loadStoredSignal(next, samples, 0.0, "again", period));
    expectSameResults(next, run);
}

// Extrasystoles are the cycles that are neither the reference nor accepted; a beat
// turned upside down stands in for one.
namespace {
// Builds a synthetic 512 Hz ECG and flips the sign of 121 samples, ±60 around the R time of each
// beat listed; beat 40's R time times 512, rounded, gives the centre.
std::vector<double> ecgWithInvertedBeats(const std::vector<int>& beats) {
    auto e = testecg::makeEcg(512, 60, {0.9});
    for (int b : beats) {
        const int r = static_cast<int>(std::lround(e.rTimes[static_cast<std::size_t>(b)] * 512));
        for (int i = r - 60; i <= r + 60; ++i) e.mv[static_cast<std::size_t>(i)] *= -1.0;
    }
    return e.mv;
}
}  // namespace

// One inverted beat must give exactly one discarded cycle, and both directions land on it.
TEST(SignalModelOnRecords, WithOneDiscardedCycleBothExtrasystoleCommandsShowIt) {
    MainWindow main;
    TSignal s(engine(), main.handle());
    ASSERT_TRUE(loadStoredSignal(s, ecgWithInvertedBeats({40}), 0.0, "one", 1.0 / 512));
    ASSERT_EQ(s.discardedCycles(), 1);
    // first is the 1-based number of the first discarded cycle.
    int first = -1;
    for (int c = 0; c < s.data().CyclesCount && first < 0; ++c)
        if (s.data().Cycles[c].CycleStatus == strovel::csDiscarded) first = c + 1;
    int pauses = 0;
    // highlightPause is called once for each command that shows a candidate.
    s.highlightPause = [&] { ++pauses; };
    main.messages.clear();
    EXPECT_EQ(s.ShowNextExtrasystole(), first);
    EXPECT_EQ(s.ShowPrevExtrasystole(), first);
    EXPECT_EQ(s.ShowNextExtrasystole(), first);
    EXPECT_EQ(pauses, 3);
    // Each command sends two messages: for the first command, a highlight for cycle first with
    // lParam 1, then one with lParam 0.
    ASSERT_EQ(main.messages.size(), 6u);
    // The main window selects the highlighted cycle and centres the charts on it.
    s.SelectCycle(first, true);
    EXPECT_EQ(s.SelectedCycle, first - 1);
    // The range runs from this cycle's start to the next one's, in seconds: Start / 512.
    const auto range = s.cycleTimeRange(first);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, s.data().Cycles[first - 1].Start / 512.0);
    EXPECT_EQ(range->second, s.data().Cycles[first].Start / 512.0);
    // Deselecting sets the index back to -1.
    s.SelectCycle(first, false);
    EXPECT_EQ(s.SelectedCycle, -1);
    EXPECT_EQ(main.messages[0].msg, kMsgHighlightCycle);
    EXPECT_EQ(main.messages[0].w, static_cast<platform::WParam>(first));
    EXPECT_EQ(main.messages[0].l, 1);
    EXPECT_EQ(main.messages[1].l, 0);
}

// With three inverted beats, candidates are the 1-based numbers of cycles that are neither
// reference nor accepted.
TEST(SignalModelOnRecords, ExtrasystoleCommandsMoveOneCandidateAtATime) {
    TSignal s(engine());
    ASSERT_TRUE(loadStoredSignal(s, ecgWithInvertedBeats({20, 35, 50}), 0.0, "three", 1.0 / 512));
    std::vector<int> candidates;
    for (int c = 0; c < s.data().CyclesCount; ++c) {
        const auto st = s.data().Cycles[c].CycleStatus;
        if (st != strovel::csReference && st != strovel::csAccepted) candidates.push_back(c + 1);
    }
    ASSERT_EQ(s.discardedCycles(), 3);
    ASSERT_GE(candidates.size(), 3u);
    // The counter starts on the first candidate, so going back finds nothing and returns 0.
    EXPECT_EQ(s.ShowPrevExtrasystole(), 0) << "nothing before the first";
    EXPECT_EQ(s.ShowNextExtrasystole(), candidates[1]);
    EXPECT_EQ(s.ShowNextExtrasystole(), candidates[2]);
    // The counter cannot reach the discarded count of 3, so going past the last candidate returns
    // 0 and stays on index 2.
    EXPECT_EQ(s.ShowNextExtrasystole(), 0) << "the counter stops below the discarded count";
    EXPECT_EQ(s.CurrentExtrasystole(), 2);
    EXPECT_EQ(s.ShowPrevExtrasystole(), candidates[1]);
    EXPECT_EQ(s.ShowPrevExtrasystole(), candidates[0]);
    // A recalculation starts a new signal and resets the counter.
    ASSERT_TRUE(s.Recalculate());
    EXPECT_EQ(s.CurrentExtrasystole(), 0) << "a new signal starts from the first";
}

namespace {
// Runs a shell command and returns what it wrote to standard output, or an empty string if it
// could not be started.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    // Reads in 4 KiB chunks until fread returns 0.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}
}  // namespace

// The command-line tool's JSON output must be identical with and without routing the analysis
// through the model.
TEST(SignalModelOnRecords, TessarynCliThroughTheModelPrintsWhatItsEngineSessionPrints) {
    const std::string cli = std::string(BIN_DIR) + "/tessaryn-cli analyse " + kShippedRecord + " --json";
    const std::string direct = run(cli);
    // Ensures the direct run produced JSON with R peaks, so two empty outputs cannot pass as
    // equal.
    ASSERT_NE(direct.find("\"r_peaks\""), std::string::npos);
    EXPECT_EQ(run(cli + " --model"), direct);
}
