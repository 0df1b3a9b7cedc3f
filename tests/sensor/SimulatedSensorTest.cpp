// The simulated sensor and the replay of a byte stream, each through the whole driver
// on virtual time, and the driver's poll thread racing the exported calls.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "HandPackets.h"
#include "sensor/backends/Backends.h"
#include "sensor/backends/LibFtdiDevice.h"
#include "sensor/backends/ReplayDevice.h"
#include "sensor/backends/SimulatedSensor.h"
#include "sensor/core/ProbixDriver.h"
#include "sensor/core/Protocol.h"
#include "tools/ecgio/Resample.h"
#include "tools/ecgio/WfdbRecord.h"

using namespace probix;
using namespace probixtest;

namespace {

struct Note {
    platform::WParam w;
    platform::LParam l;
    std::int64_t atMs;
};

// A driver on virtual time over some chip, polled every 40 ms by the test.
struct Rig {
    TManualClock clock{5'000'000};
    std::mutex notesMutex;
    std::vector<Note> notes;
    TSimulatedSensor* sim = nullptr;
    std::unique_ptr<TProbixDriver> driver;

    Rig() = default;
    Rig(std::unique_ptr<TSampleSource> source, const std::string& schedule) {
        std::string error;
        const auto plan = TSimSchedule::parse(schedule, error);
        EXPECT_TRUE(plan) << error;
        auto s = std::make_unique<TSimulatedSensor>(std::move(source), plan.value_or(TSimSchedule{}), clock);
        sim = s.get();
        attach(std::move(s));
    }
    void attach(std::unique_ptr<TFtdiDevice> chip) {
        openedAt = clock.nowMs();
        driver = std::make_unique<TProbixDriver>(std::move(chip), clock, [this](auto, unsigned, auto w, auto l) {
            std::lock_guard lock(notesMutex);
            notes.push_back({w, l, clock.nowMs() - openedAt});
            return true;
        });
        EXPECT_TRUE(driver->connect());
        driver->installNotifyWndHandle(1);
    }
    // Polls every 40 ms until `untilMs` after the chip was opened, collecting samples.
    void runUntil(std::int64_t untilMs, std::vector<std::int16_t>* samples = nullptr) {
        while (clock.nowMs() - openedAt < untilMs) {
            clock.advance(40);
            driver->poll();
            std::int16_t buf[500];
            int n;
            while ((n = driver->readBuf(buf, 500)) > 0)
                if (samples) samples->insert(samples->end(), buf, buf + n);
        }
    }
    std::vector<Note> with(platform::WParam w) {
        std::lock_guard lock(notesMutex);
        std::vector<Note> out;
        for (const auto& n : notes)
            if (n.w == w) out.push_back(n);
        return out;
    }
    std::int64_t openedAt = 0;
};

}  // namespace

// Catches: samples lost, doubled or scaled wrongly between the record and ReadBuf, a
// pace other than 512 Hz, and a stream that does not start at the record's start.
TEST(SimulatedSensor, RecordStreamDecodesBackToTheRecordWithinQuantisation) {
    const std::string record = std::string(ECG_OPEN_DIR) + "/mitdb/100";
    std::string error;
    auto source = makeRecordSource(record, 0, error);
    ASSERT_TRUE(source) << error;
    Rig rig(std::move(source), "");
    ASSERT_TRUE(rig.driver->openPort());
    const std::int64_t startedAt = rig.clock.nowMs() - rig.openedAt;
    std::vector<std::int16_t> got;
    rig.runUntil(startedAt + 20'000, &got);
    // 20 s at 512 Hz, give or take the packet in flight and the start commands' 200 ms.
    EXPECT_NEAR(static_cast<double>(got.size()), 20.2 * 512, 40.0);

    // The truth, computed apart from the sensor: the record resampled to 512 Hz, in mV.
    auto rec = ecgio::readWfdbRecord(record);
    ASSERT_TRUE(rec.ok()) << rec.error;
    const auto mv = ecgio::resample(rec.value->samplesMv[0], rec.value->header.fsHz, 512.0);
    ASSERT_GT(mv.size(), got.size());
    std::size_t clipped = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::abs(mv[i]) >= 2048 * protocol::kMvPerCount) {
            ++clipped;
            continue;
        }
        ASSERT_NEAR(got[i] * protocol::kMvPerCount, mv[i], 0.5 * protocol::kMvPerCount + 1e-12) << "sample " << i;
    }
    EXPECT_LT(clipped, got.size() / 100);
}

// Catches: schedule events lost between the sensor and the window (battery, button,
// link loss), and a sensor that never wakes again after a loss.
TEST(SimulatedSensor, ScheduleReachesTheNotifications) {
    Rig rig(makeSineSource(), "battery=3.71@0 button@3 battery=0@5 loss@6-7.5");
    rig.runUntil(10'000);
    const auto link = rig.with(1);
    ASSERT_FALSE(link.empty());
    EXPECT_EQ(link.front().l, 0) << "nothing before the first wake-up";
    auto stateAt = [&](std::int64_t t) {
        platform::LParam s = -1;
        for (const auto& n : link)
            if (n.atMs <= t) s = n.l;
        return s;
    };
    EXPECT_EQ(stateAt(2'900), 1);
    EXPECT_EQ(stateAt(7'400), 2) << "link lost from 6 s";
    EXPECT_EQ(stateAt(10'000), 1) << "woken again after the loss";

    const auto button = rig.with(0);
    ASSERT_EQ(button.size(), 1u);
    EXPECT_GE(button[0].atMs, 3'200) << "on release, after 200 ms held";
    EXPECT_LT(button[0].atMs, 3'400);

    const auto battery = rig.with(2);
    ASSERT_FALSE(battery.empty());
    for (const auto& n : battery) {
        if (n.atMs < 5'000) {
            EXPECT_EQ(n.l, 371) << n.atMs;
        }
        if (n.atMs > 5'400) {
            EXPECT_EQ(n.l, 0) << n.atMs;  // the next battery packet came by then
        }
    }
    EXPECT_EQ(battery.back().l, 0) << "powered from USB";
}

// Catches: a malformed schedule accepted silently.
TEST(SimulatedSensor, MalformedSchedulesAreRefused) {
    for (const char* bad : {"button", "button@x", "battery=6@1", "battery=@1", "loss@5", "loss@5-4", "jump@1",
                            "button@-1", "battery=3.7x@1"}) {
        std::string error;
        EXPECT_FALSE(TSimSchedule::parse(bad, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
    std::string error;
    const auto ok = TSimSchedule::parse(" button@1.5, battery=3.45@20;loss@10-12 ", error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(ok->buttonPressMs, std::vector<std::int64_t>{1500});
    ASSERT_EQ(ok->battery.size(), 1u);
    EXPECT_EQ(ok->battery[0].atMs, 20000);
    ASSERT_EQ(ok->losses.size(), 1u);
    EXPECT_EQ(ok->losses[0].toMs, 12000);
}

// Catches: a replayed stream taking another path than the chip's bytes; the file not
// starting with the start command; idle statuses missing (the application would
// never offer to start).
TEST(ReplayDevice, CapturedBytesRunThroughTheParser) {
    const auto bytes = concat({kStatusIdle, kSamplePacket, {0x33, 0x05}, kFlatPacket, kBatteryPacketUsb, kFlatPacket});
    Rig rig;
    auto replay = std::make_unique<TReplayDevice>(bytes, rig.clock);
    auto* device = replay.get();
    rig.attach(std::move(replay));
    rig.runUntil(rig.clock.nowMs() - rig.openedAt + 2'000);
    EXPECT_EQ(device->delivered(), 0u) << "nothing of the file before the start command";
    ASSERT_FALSE(rig.with(1).empty());
    EXPECT_EQ(rig.with(1).back().l, 1) << "idle status reports keep the link up";

    ASSERT_TRUE(rig.driver->openPort());
    std::vector<std::int16_t> got;
    rig.runUntil(rig.clock.nowMs() - rig.openedAt + 2'000, &got);
    EXPECT_EQ(device->delivered(), bytes.size());
    auto expected = kSamplePacketValues;
    expected.insert(expected.end(), 32, kFlatPacketValue);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(rig.driver->batteryVolts(), 0.0);
}

// Catches: a replay file written by the tool and read back not matching the
// simulated sensor's own stream.
TEST(ReplayDevice, FileOfTheSimulatedStreamGivesTheRampBack) {
    const auto path = std::filesystem::temp_directory_path() / ("probix_ramp_" + std::to_string(::getpid()) + ".bin");
    {
        // What probix-sim writes: the awake sensor streaming, read every 40 ms.
        TManualClock clock;
        TSimulatedSensor sensor(makeRampSource(), {}, clock);
        std::uint32_t n = 0;
        sensor.openByDescription("USB-IR(COM)");
        sensor.setBaudRate(115200);
        const std::uint8_t start[] = {0x30, 0x63, 0x30, 0x61};
        sensor.write(start, 4, n);
        std::ofstream out(path, std::ios::binary);
        std::uint8_t buf[4096];
        for (int i = 0; i < 100; ++i) {
            clock.advance(40);
            std::uint32_t got = 0;
            sensor.read(buf, sizeof buf, got);
            out.write(reinterpret_cast<const char*>(buf), got);
        }
    }
    Rig rig;
    std::string error;
    auto replay = TReplayDevice::fromFile(path.string(), rig.clock, error);
    std::filesystem::remove(path);
    ASSERT_TRUE(replay) << error;
    rig.attach(std::move(replay));
    ASSERT_TRUE(rig.driver->openPort());
    std::vector<std::int16_t> got;
    rig.runUntil(rig.clock.nowMs() - rig.openedAt + 6'000, &got);
    ASSERT_EQ(got.size(), 4000u / 1000 * 512);  // 4 s of stream
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<int>(i % 4096) - 2048) << i;
}

// Catches: a poll and an export interleaving on the chip or the ring (lost, doubled or
// reordered samples; a crash when ClosePort lands inside a poll).
TEST(DriverThreads, OpenAndClosePortWhileThePollThreadRuns) {
    TManualClock clock;
    auto sim = std::make_unique<TSimulatedSensor>(makeRampSource(), TSimSchedule{}, clock);
    auto* sensor = sim.get();
    TProbixDriver driver(std::move(sim), clock, nullptr);
    ASSERT_TRUE(driver.connect());
    driver.startPolling(1);
    std::int16_t buf[500];
    for (int round = 0; round < 30; ++round) {
        ASSERT_TRUE(driver.openPort());
        std::vector<std::int16_t> got;
        // Virtual time moves from this thread while the poll thread reads.
        for (int i = 0; i < 400 && got.size() < 64; ++i) {
            clock.advance(10);
            const int n = driver.readBuf(buf, 500);
            got.insert(got.end(), buf, buf + n);
            if (n == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_GE(got.size(), 64u) << "round " << round;
        for (std::size_t i = 1; i < got.size(); ++i)
            ASSERT_EQ((got[i] - got[i - 1] + 4096) % 4096, 1) << "round " << round << " sample " << i;
        driver.closePort();
        EXPECT_FALSE(sensor->streaming());
    }
    driver.disconnect();
    EXPECT_FALSE(driver.sensorIsConnected());
    EXPECT_EQ(driver.readBuf(buf, 500), 0);
}

// Catches: a bad simulated record or replay file taken for a working chip.
TEST(Backends, UnusableSimulationOrReplayLeavesNoDevice) {
    TManualClock clock;
    EXPECT_EQ(chooseBackend(clock, "/nonexistent/stream.bin", nullptr, nullptr).device, nullptr);
    EXPECT_EQ(chooseBackend(clock, nullptr, "/nonexistent/record", nullptr).device, nullptr);
    const auto badSchedule = chooseBackend(clock, nullptr, "sine", "button@");
    EXPECT_EQ(badSchedule.device, nullptr);
    EXPECT_FALSE(badSchedule.error.empty());
    const std::string record = std::string(ECG_OPEN_DIR) + "/mitdb/100:1";
    const auto second = chooseBackend(clock, nullptr, record.c_str(), "");
    EXPECT_NE(second.device, nullptr) << second.error;
    EXPECT_EQ(chooseBackend(clock, "", "", "").name, "libftdi");
}

// Catches: the libftdi chip used before it was opened (a crash inside libusb), or
// a missing sensor reported as connected.
TEST(Backends, LibFtdiWithoutTheSensorRefusesEveryCall) {
    auto chip = std::make_unique<TLibFtdiDevice>();
    std::uint32_t devices = 0;
    if (chip->listDevices(devices) == ftOk && devices > 0) GTEST_SKIP() << "an FTDI device is attached";
    EXPECT_NE(chip->openByDescription(kDeviceDescription), ftOk);
    std::uint32_t rx = 0, tx = 0, n = 0;
    std::uint8_t byte = 0x30;
    EXPECT_EQ(chip->getStatus(rx, tx), ftInvalidHandle);
    EXPECT_EQ(chip->read(&byte, 1, n), ftInvalidHandle);
    EXPECT_EQ(chip->write(&byte, 1, n), ftInvalidHandle);
    EXPECT_EQ(chip->setBaudRate(115200), ftInvalidHandle);
    EXPECT_EQ(chip->purge(ftPurgeRx | ftPurgeTx), ftInvalidHandle);
    EXPECT_EQ(chip->close(), ftInvalidHandle);
    TManualClock clock;
    TProbixDriver driver(std::make_unique<TLibFtdiDevice>(), clock, nullptr);
    EXPECT_FALSE(driver.connect());
    EXPECT_EQ(driver.errorText(), "Error connecting to FT_USB device.");
}
