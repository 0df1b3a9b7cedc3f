// The sensor intake on the real probix_S module with the simulated sensor: the
// whole road into the engine, the stop rules, the button, the battery and the link.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "IntakeTestSupport.h"
#include "analysis/core/signal/SignalFiles.h"
#include "platform/MessageBox.h"
#include "tools/cli/EngineSession.h"

using namespace tessaryn;
using namespace intake_test;

namespace {

// The engine the command-line tool's session drives, bound as the application binds it.
const tessaryn::TEngineApi& cliEngine() { return *signal_test::engine(); }

// The engine module driven by hand as the command-line tool's session drives it,
// with the description of a sensor recording: counts, its scale and transient.
strovel::TStreamData directFeed(const std::vector<double>& counts, double transientSec, double durationSec) {
    const tessaryn::TEngineApi& api = cliEngine();
    strovel::TStreamData data;
    strovel::TRitmStruc ritm;
    api.StartInit(0, 0, false, nullptr);
    api.ResetData(&data, transientSec, durationSec, kSensorSamplePeriod, kSensorMvPerCount, strovel::TNotifyMethod{});
    for (std::size_t at = 0; at < counts.size(); at += 5)
        api.AddData(counts.data() + at, static_cast<int>(std::min<std::size_t>(5, counts.size() - at)), &data);
    api.EndDataIntake(&data, &ritm);
    return data;
}

std::vector<double> rawCounts(const TSignal& s) {
    return {s.data().Signal.data(), s.data().Signal.data() + s.receivedCount()};
}

// A reference record from the simulated sensor through the driver, the intake and the
// model: the engine finds the R peaks it finds in the same samples fed directly, and
// a recalculation keeps them.
TEST(SensorIntakeRoad, ReferenceRecordGivesTheRPeaksOfADirectFeed) {
    chooseSensor(record100().c_str());
    Rig rig;
    rig.signal.StopAtCycles = false;
    rig.intake->SetEndTime(12);
    rig.intake->SetDropSec(2);
    ASSERT_TRUE(rig.connected());
    ASSERT_TRUE(rig.intake->StartRecording());
    EXPECT_EQ(rig.signal.Kind(), skUsbSensor);
    EXPECT_EQ(rig.signal.Caption(), "Данные с сенсора");
    EXPECT_EQ(rig.signal.InputMode(), imLive);
    ASSERT_TRUE(rig.recordingEnds());

    // Ended by the full buffer: every sample of the 12 s, then the stop message.
    EXPECT_EQ(rig.signal.receivedCount(), 12 * 512);
    EXPECT_EQ(rig.signal.state(), TSignal::TState::Finished);
    EXPECT_EQ(rig.window.count(kMsgRecordingStops), 1);
    EXPECT_EQ(rig.started, 1);
    EXPECT_EQ(rig.stopped, 1);
    EXPECT_DOUBLE_EQ(rig.scroller.TotalSec(), 12.0);

    const strovel::TStreamData direct = directFeed(rawCounts(rig.signal), 2.0, 12.0);
    const auto peaks = [](const strovel::TStreamData& d) {
        std::vector<int> r;
        for (int k = 0; k < d.RRCount; ++k) r.push_back(d.RRs[k].RPos);
        return r;
    };
    const std::vector<int> recorded = peaks(rig.signal.data());
    EXPECT_GE(recorded.size(), 5u);  // record 100 beats about 75 a minute; the engine learns first
    EXPECT_EQ(recorded, peaks(direct));

    ASSERT_TRUE(rig.intake->RecalculateSignal());
    EXPECT_EQ(rig.signal.Kind(), skUsbSensor);
    EXPECT_EQ(peaks(rig.signal.data()), recorded);
}

// The ramp shows every lost or repeated sample: consecutive counts step by one.
TEST(SensorIntakeRoad, NoSampleIsLostOrConvertedOnTheWay) {
    chooseSensor("ramp");
    Rig rig;
    rig.signal.StopAtCycles = false;
    rig.intake->SetEndTime(3);
    rig.intake->SetDropSec(0);
    ASSERT_TRUE(rig.connected());
    ASSERT_TRUE(rig.intake->StartRecording());
    ASSERT_TRUE(rig.recordingEnds());
    const std::vector<double> c = rawCounts(rig.signal);
    ASSERT_EQ(c.size(), 3u * 512u);
    for (std::size_t i = 1; i < c.size(); ++i) {
        ASSERT_EQ(std::fmod(c[i] - c[i - 1] + 4096.0, 4096.0), 1.0) << "sample " << i;
        ASSERT_GE(c[i], -2048.0);
        ASSERT_LE(c[i], 2047.0);
    }
}

// Room for the requested cycles: DropSec + cycles x 2 x 1.2 + 15 s; and the recording
// ends as soon as enough good cycles exist, long before that room is used.
TEST(SensorIntakeStop, CycleLimitGivesRoomAndEndsTheRecordingEarly) {
    chooseSensor(record100().c_str());
    Rig rig;
    ASSERT_TRUE(rig.connected());
    rig.signal.StopAtCycles = true;

    rig.signal.CyclesToCollect = 100;
    rig.intake->SetDropSec(5);
    ASSERT_TRUE(rig.intake->StartRecording());
    EXPECT_DOUBLE_EQ(rig.signal.Duration(), 260.0);
    EXPECT_EQ(rig.signal.data().Signal.size(), 260u * 512u);
    rig.intake->StopRecording();
    EXPECT_FALSE(rig.intake->Recording());
    EXPECT_EQ(rig.signal.state(), TSignal::TState::Finished);

    rig.signal.CyclesToCollect = 3;
    rig.intake->SetDropSec(1);
    ASSERT_TRUE(rig.intake->StartRecording());
    EXPECT_DOUBLE_EQ(rig.signal.Duration(), 1 + 3 * 2 * 1.2 + 15);
    ASSERT_TRUE(rig.recordingEnds());
    EXPECT_GE(rig.signal.goodCycles(), 3);
    EXPECT_LT(rig.signal.receivedCount(), std::lround(rig.signal.Duration() * 512));
}

// The sensor's button starts and stops; a press within 500 ms of a button stop does
// not start again, a later one does.
TEST(SensorIntakeButton, SecondPressWithinHalfASecondAfterAStopIsIgnored) {
    chooseSensor("sine", "button@3 button@5");
    Rig rig;
    rig.signal.StopAtCycles = false;
    rig.intake->SetEndTime(30);
    ASSERT_TRUE(pumpUntil([&] { return rig.intake->Recording(); }));
    ASSERT_TRUE(pumpUntil([&] { return rig.stopped == 1; }));
    EXPECT_GT(rig.signal.receivedCount(), 0);
    EXPECT_EQ(rig.signal.state(), TSignal::TState::Finished);

    // The same notification the driver posts, right after the stop.
    ASSERT_TRUE(platform::postMessage(rig.intake->notifyWindow(), kMsgUsbSensor, 0, 0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.intake->Recording());
    EXPECT_EQ(rig.started, 1);

    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(platform::postMessage(rig.intake->notifyWindow(), kMsgUsbSensor, 0, 0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.intake->Recording());
    rig.intake->StopRecording();
}

// The battery reports of the simulated sensor: a voltage, then USB power.
TEST(SensorIntakeBattery, VoltageAndUsbPowerReachTheStatusArea) {
    chooseSensor("sine", "battery=3.71@0 battery=0@4");
    Rig rig;
    EXPECT_DOUBLE_EQ(rig.intake->VoltageHigh(), 3.6);  // the driver's thresholds
    EXPECT_DOUBLE_EQ(rig.intake->VoltageLow(), 3.5);
    ASSERT_TRUE(pumpUntil([&] { return rig.intake->view().voltageText == "3.71V"; }));
    EXPECT_EQ(rig.intake->BatteryState(), probix::BatteryState::bsGood);
    EXPECT_EQ(rig.intake->view().batteryPicture, kBatteryGreenPicture);
    EXPECT_TRUE(rig.intake->view().indicatorVisible);
    ASSERT_TRUE(pumpUntil([&] { return rig.intake->view().voltageText == "USB"; }));
    EXPECT_EQ(rig.intake->BatteryState(), probix::BatteryState::bsUnknownOrUsb);
    EXPECT_EQ(rig.intake->view().batteryPicture, "");
    EXPECT_FALSE(rig.intake->view().batteryVisible);
}

// The state against both pairs of thresholds (the driver's 3.6/3.5 and 3.6/3.4),
// and the blinking of the low and very low pictures.
TEST(SensorIntakeBattery, ThresholdsPicturesAndBlinking) {
    chooseSensor(nullptr);
    Rig rig(std::filesystem::temp_directory_path().string());  // no driver needed
    struct Case {
        double high, low;
        long centivolts;
        probix::BatteryState state;
        const char* text;
        const char* picture;
    };
    const Case cases[] = {
        {3.6, 3.4, 371, probix::BatteryState::bsGood, "3.71V", kBatteryGreenPicture},
        {3.6, 3.4, 0, probix::BatteryState::bsUnknownOrUsb, "USB", ""},
        {3.6, 3.4, 360, probix::BatteryState::bsLow, "3.60V", kBatteryYellowPicture},
        {3.6, 3.4, 345, probix::BatteryState::bsLow, "3.45V", kBatteryYellowPicture},
        {3.6, 3.5, 345, probix::BatteryState::bsVeryLow, "3.45V", kBatteryRedPicture},
        {3.6, 3.4, 340, probix::BatteryState::bsVeryLow, "3.40V", kBatteryRedPicture},
    };
    for (const Case& c : cases) {
        rig.intake->setVoltageThresholds(c.high, c.low);
        rig.intake->handleSensorMessage(kMsgUsbSensor, 2, c.centivolts);
        SCOPED_TRACE(c.centivolts);
        EXPECT_EQ(rig.intake->BatteryState(), c.state);
        EXPECT_EQ(rig.intake->view().voltageText, c.text);
        EXPECT_EQ(rig.intake->view().batteryPicture, c.picture);
        const bool before = rig.intake->view().batteryVisible;
        rig.intake->batteryTick();
        const bool blinks = c.state == probix::BatteryState::bsLow || c.state == probix::BatteryState::bsVeryLow;
        EXPECT_EQ(rig.intake->view().batteryVisible, blinks ? !before : c.state == probix::BatteryState::bsGood);
    }
}

// No data: the link state the driver reports hides the indicator, the voltage and
// the battery; no data ever gives state 0, data that stop give state 2.
TEST(SensorIntakeLink, NoDataHidesTheSensor) {
    struct Case {
        const char* schedule;
        int code;
    };
    for (const Case c : {Case{"battery=3.71@0 loss@4-60", 2}, Case{"loss@0-60", 0}}) {
        SCOPED_TRACE(c.schedule);
        chooseSensor("sine", c.schedule);
        Rig rig;
        if (c.code == 2) {
            ASSERT_TRUE(pumpUntil([&] { return rig.intake->view().voltageText == "3.71V"; }));
        } else {
            // As if a sensor had been seen: only the driver's report can hide it again.
            rig.intake->handleSensorMessage(kMsgUsbSensor, 1, 1);
            rig.intake->handleSensorMessage(kMsgUsbSensor, 2, 371);
        }
        EXPECT_TRUE(rig.intake->view().indicatorVisible);
        ASSERT_TRUE(pumpUntil([&] { return rig.intake->UsbConnected() == c.code && !rig.intake->view().indicatorVisible; }));
        EXPECT_FALSE(rig.intake->view().indicatorVisible);
        EXPECT_EQ(rig.intake->view().voltageText, "");
        EXPECT_EQ(rig.intake->view().batteryPicture, "");
        EXPECT_EQ(rig.intake->BatteryState(), probix::BatteryState::bsUnknownOrUsb);
        EXPECT_FALSE(rig.intake->canStart());
    }
}

// The notifications reach only the kind in force, none while the partner watcher
// is active; the radio's connection codes 3 to 255 change nothing shown.
TEST(SensorIntakeNotifications, RoutedByKindAndIgnoredWhileWatching) {
    Rig rig(std::filesystem::temp_directory_path().string());
    auto& in = *rig.intake;
    in.handleSensorMessage(kMsgRadioSensor, 1, 1);  // kind 2 in force: ignored
    EXPECT_EQ(in.RadioConnected(), 0);
    in.handleSensorMessage(kMsgUsbSensor, 1, 1);
    EXPECT_EQ(in.UsbConnected(), 1);
    EXPECT_TRUE(in.view().indicatorVisible);
    EXPECT_FALSE(in.canStart());  // no driver to record with

    in.PartnerWatcherActive = true;
    in.handleSensorMessage(kMsgUsbSensor, 1, 2);
    EXPECT_EQ(in.UsbConnected(), 1);
    in.PartnerWatcherActive = false;

    in.SensorKind = skRadioSensor;
    in.handleSensorMessage(kMsgRadioSensor, 1, 1);
    EXPECT_EQ(in.RadioConnected(), 1);
    EXPECT_EQ(in.view().recorderLabel, "ZigBee");
    in.handleSensorMessage(kMsgRadioSensor, 1, 7);
    EXPECT_EQ(in.RadioConnected(), 7);
    EXPECT_EQ(in.view().recorderLabel, "ZigBee");
    EXPECT_TRUE(in.view().indicatorVisible);
    in.handleSensorMessage(kMsgRadioSensor, 1, 2);
    EXPECT_EQ(in.view().recorderLabel, "");
    EXPECT_FALSE(in.view().indicatorVisible);
    // A radio button without the radio driver starts nothing.
    in.handleSensorMessage(kMsgRadioSensor, 1, 1);
    in.handleSensorMessage(kMsgRadioSensor, 0, 0);
    EXPECT_FALSE(in.Recording());
    EXPECT_EQ(rig.signal.state(), TSignal::TState::Empty);
}

// Missing modules are no failure; a sensor that cannot be opened is reported and
// leaves the signal as it was, instead of a recording that waits for nothing.
TEST(SensorIntakeOpen, MissingDriverOrUnopenedSensorIsReportedPerKind) {
    platform::MessageBoxRecorder boxes;
    {
        Rig rig(std::filesystem::temp_directory_path().string());
        EXPECT_FALSE(rig.intake->usbDriver().loaded());
        EXPECT_FALSE(rig.intake->StartRecording());
        rig.intake->SensorKind = skRadioSensor;
        EXPECT_FALSE(rig.intake->StartRecording());
        EXPECT_EQ(rig.signal.state(), TSignal::TState::Empty);
        EXPECT_EQ(rig.started, 0);
    }
    chooseSensor(nullptr);  // no device on a test machine: the chip is not opened
    {
        Rig rig;
        EXPECT_TRUE(rig.intake->usbDriver().canRecord());
        EXPECT_FALSE(rig.intake->radioDriver().loaded());  // probix_RF is not delivered
        EXPECT_FALSE(rig.intake->StartRecording());
        EXPECT_FALSE(rig.intake->Recording());
        EXPECT_EQ(rig.signal.state(), TSignal::TState::Empty);
    }
    const std::vector<std::string> expected = {"Ошибка открытия сенсора.", "Ошибка открытия RF сенсора.",
                                               "Ошибка открытия сенсора."};
    EXPECT_EQ(boxes.texts(), expected);
    for (const auto& b : boxes.boxes()) EXPECT_EQ(b.caption, "Ошибка");
}

// A stored measurement in one pass: progress messages around it, the clock axis
// from the threshold on, and no load while a recording runs.
TEST(SensorIntakeStored, OnePassWithAxisAndRefusedDuringRecording) {
    chooseSensor("sine");
    Rig rig;
    const std::vector<double> mv = signal_test::spikeTrain(20.0, 512.0, 0.8, 1.0);
    ASSERT_TRUE(rig.intake->LoadStoredSignal(mv, 45000.5, "stored", kSensorSamplePeriod));
    EXPECT_EQ(rig.signal.Kind(), skStored);
    EXPECT_EQ(rig.signal.receivedCount(), static_cast<int>(mv.size()));
    EXPECT_FALSE(rig.scroller.ClockMode());
    EXPECT_EQ(rig.window.count(kMsgIntakeProgress, 0), 1);
    EXPECT_EQ(rig.window.count(kMsgIntakeProgress, 1), 1);
    for (const auto& m : rig.window.messages) {
        if (m.msg == kMsgIntakeProgress && m.w == 0) {
            EXPECT_EQ(m.l, static_cast<long>(mv.size()));
        }
    }

    rig.intake->ClockAxisThresholdSec = 20;
    ASSERT_TRUE(rig.intake->LoadStoredSignal(mv, 45000.5, "stored", kSensorSamplePeriod));
    EXPECT_TRUE(rig.scroller.ClockMode());
    EXPECT_TRUE(rig.signal.ClockAxis);

    ASSERT_TRUE(rig.connected());
    rig.signal.StopAtCycles = false;
    ASSERT_TRUE(rig.intake->StartRecording());
    EXPECT_FALSE(rig.intake->LoadStoredSignal(mv, 45000.5, "stored", kSensorSamplePeriod));
    EXPECT_FALSE(rig.intake->RecalculateSignal());
    EXPECT_TRUE(rig.intake->Recording());
    EXPECT_EQ(rig.signal.state(), TSignal::TState::Receiving);
    rig.intake->StopRecording();
    EXPECT_EQ(rig.signal.Kind(), skUsbSensor);
}

}  // namespace
