// Every chart of a measurement on the whole road: the simulated sensor through the
// real probix_S module, the intake, the signal model and the engine module, into the
// charts the main window hosts, drawn offscreen.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <vector>

#include "analysis/core/signal/SignalFiles.h"
#include "analysis/presentation/drawers/TFTDrawer.h"
#include "analysis/presentation/drawers/TSTDrawer.h"
#include "analysis/presentation/measurement/TMeasurementCharts.h"
#include "analysis/presentation/rhythm/TRitmChartDrawer.h"
#include "analysis/presentation/signalcharts/TSignalCharts.h"
#include "tests/analysis/intake/IntakeTestSupport.h"
#include "tests/analysis/presentation/ChartTestSupport.h"
#include "tests/analysis/presentation/ImageCount.h"

using namespace tessaryn;
using namespace tessaryn::charts;
using tessaryn::charts::test::countColour;

namespace {

// Counts what the model hands to every observer, to compare with what the charts took.
struct Counter : TSignalObserver {
    // Reset on each signalBegan, so only the current measurement is counted. The first test
    // compares it with the live trajectory's point count.
    int trajectorySamples = 0;
    void signalBegan(const TSignal&) override { trajectorySamples = 0; }
    void sampleProcessed(const TSignal&, int index, double) override {
        if (index >= 20) ++trajectorySamples;  // the trajectory's smoothing fills first
    }
};

// Wires the whole live road: the app, the signal with its engine started, the charts on the signal
// and the shared scroller, the counter as an observer, and last the intake that reads the
// simulated sensor.
struct Road {
    signal_test::MainWindow window;
    TSignal signal{signal_test::engine(), window.handle()};
    TChartContext context;
    TScroller scroller;  // the main window's, shared by the intake and the charts
    std::unique_ptr<TMeasurementCharts> charts;
    std::unique_ptr<TSensorIntake> intake;
    Counter counter;

    Road() {
        // Called first because the charts and the main window build widgets.
        test::App();
        signal.startEngine(window.handle());
        charts = std::make_unique<TMeasurementCharts>(signal, scroller, context);
        signal.addObserver(&counter);
        TSensorIntake::Hooks hooks;
        // The intake asks this hook whether the main window is active. Answering true keeps the
        // test independent of real window focus.
        hooks.mainWindowActive = [] { return true; };
        intake = std::make_unique<TSensorIntake>(signal, scroller, intake_test::modulesDir(),
                                                 window.handle(), hooks);
    }
    // counter is declared last and so is destroyed first. It is detached here while the signal
    // still exists, and the intake is released before any other member goes.
    ~Road() {
        intake.reset();
        signal.removeObserver(&counter);
    }
};

TEST(MeasurementChartsRoad, ALiveRecordingFillsEveryChartWithTheEnginesResults) {
    intake_test::chooseSensor(intake_test::record100().c_str());
    Road road;
    // false keeps the signal processing until the intake's end time rather than stopping at a
    // cycle count.
    road.signal.StopAtCycles = false;
    road.intake->SetEndTime(20);
    road.intake->SetDropSec(2);
    // The simulated sensor connects asynchronously, so events are pumped until the intake reports
    // it.
    ASSERT_TRUE(intake_test::pumpUntil([&] { return road.intake->UsbConnected() == 1; }));
    ASSERT_TRUE(road.intake->StartRecording());
    // Halfway the live charts already move: the trajectory grows with every sample.
    ASSERT_TRUE(intake_test::pumpUntil([&] { return road.signal.processedCount() > 5 * 512; }));
    EXPECT_GT(road.charts->trajectory().trajectory().count(), 0);
    ASSERT_TRUE(intake_test::pumpUntil([&] { return !road.intake->Recording(); }));
    ASSERT_EQ(road.signal.state(), TSignal::TState::Finished);

    TMeasurementCharts& c = *road.charts;
    // Compares the live trajectory with the model: the counter skips the first 20 indices exactly
    // as the trajectory's smoothing does.
    EXPECT_EQ(c.trajectory().trajectory().count(), road.counter.trajectorySamples)
        << "every processed sample reached the live trajectory once";
    std::int32_t stCount = 0;
    const strovel::TDynTST st = road.signal.actualSTList(stCount);
    ASSERT_GT(stCount, 0);
    int newest = -1;  // the record of the newest measured cycle (the averaged cycle's is not shown)
    for (int i = 0; i < stCount; ++i)
        if (st[i].CycleIndex >= 0) newest = i;
    EXPECT_EQ(c.stTrajectories().selection(), newest) << "the S-T chart ends on the newest measured cycle";
    // Both NN series are copied into vectors so gtest compares them element by element.
    EXPECT_EQ(std::vector<double>(c.rhythmogram().rhythm().NN.begin(), c.rhythmogram().rhythm().NN.end()),
              std::vector<double>(road.signal.ritm().NN.begin(), road.signal.ritm().NN.end()));
    ASSERT_TRUE(c.signalCharts().initialView().has_value());

    // Each chart is given a size before rendering. The colour counts are lower bounds showing that
    // data was actually drawn.
    c.meanChart().resize(460, 420);
    EXPECT_GT(countColour(c.meanChart().renderImage(), qRgb(255, 255, 0)), 20) << "wave points of the averaged cycle";
    c.processedChart().resize(1200, 300);
    EXPECT_GT(countColour(c.processedChart().renderImage(), qRgb(0, 255, 0)), 100) << "cycle borders";
    c.rhythmChart().resize(900, 300);
    EXPECT_GT(countColour(c.rhythmChart().renderImage(), qRgb(0, 0, 0)), 300) << "the rhythmogram";
}

// Destroys the charts while samples still arrive, then checks that the recording still reaches its
// end with every sample.
TEST(MeasurementChartsRoad, ChartsRemovedDuringARecordingLeaveTheRecordingWhole) {
    intake_test::chooseSensor(intake_test::record100().c_str());
    Road road;
    road.signal.StopAtCycles = false;
    road.intake->SetEndTime(8);
    road.intake->SetDropSec(1);
    ASSERT_TRUE(intake_test::pumpUntil([&] { return road.intake->UsbConnected() == 1; }));
    ASSERT_TRUE(road.intake->StartRecording());
    ASSERT_TRUE(intake_test::pumpUntil([&] { return road.signal.processedCount() > 3 * 512; }));
    road.charts.reset();  // the window closes its chart pages mid-recording
    ASSERT_TRUE(intake_test::pumpUntil([&] { return !road.intake->Recording(); }));
    // An end time of 8 s gives 8 × 512 received samples.
    EXPECT_EQ(road.signal.receivedCount(), 8 * 512);
    EXPECT_EQ(road.signal.state(), TSignal::TState::Finished);
}

TEST(MeasurementChartsStored, ANewMeasurementReplacesEveryChartsData) {
    test::App();
    signal_test::MainWindow window;
    TSignal signal{signal_test::engine(), window.handle()};
    signal.startEngine(window.handle());
    TChartContext context;
    TScroller scroller;
    TMeasurementCharts charts(signal, scroller, context);
    // A three-minute stored record gives well over 200 beats. Its counts are kept to compare with
    // the next load.
    ASSERT_TRUE(loadTsrFile(signal, std::string(SOURCE_DIR) + "/data/mitdb100-3min.tsr").ok);
    const std::size_t beats = charts.rhythmogram().rhythm().NN.size();
    EXPECT_GT(beats, 200u);
    const int points = charts.trajectory().trajectory().count();

    // A short stored signal: its own, smaller results everywhere.
    const std::vector<double> spikes = signal_test::spikeTrain(30.0, 500.0, 0.8, 1.0);
    // Loading into the same signal replaces the measurement, and the charts must refill from it.
    ASSERT_TRUE(loadStoredSignal(signal, spikes, 0.0, "spikes", 0.002));
    EXPECT_LT(charts.rhythmogram().rhythm().NN.size(), beats);
    EXPECT_LT(charts.trajectory().trajectory().count(), points);
    // The new measurement also leaves the charts with no undo history.
    EXPECT_FALSE(charts.undoer().CanUndo());
}

}  // namespace
