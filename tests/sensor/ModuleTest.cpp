// MODULES/probix_S.so loaded as the application loads it, with the sensor chosen by
// the environment: notifications reach a window handle through the event loop, and
// the module unloads cleanly while its poll thread has been running.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "HandPackets.h"
#include "platform/Module.h"
#include "platform/WindowHandle.h"
#include "sensor/ProbixApi.h"

using namespace probixtest;
namespace fs = std::filesystem;
namespace api = probix::api;

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "sensor_module_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

std::string modulePath() { return std::string(BIN_DIR) + "/MODULES/probix_S.so"; }

// Runs the event loop until `done` holds; false after a generous limit (a hung
// driver fails the test instead of hanging it).
template <class P>
bool pumpUntil(P done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        app().processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct Exports {
    api::OpenPort_t OpenPort;
    api::ClosePort_t ClosePort;
    api::ReadBuf_t ReadBuf;
    api::SensorIsConnected_t SensorIsConnected;
    api::TurnOnIndicators_t TurnOnIndicators;
    api::InstallNotifyWndHandle_t InstallNotifyWndHandle;
    api::GetVoltageThresholds_t GetVoltageThresholds;
    api::Block_t Block;

    explicit Exports(const platform::Module& m)
        : OpenPort(m.resolve<api::OpenPort_t>("OpenPort")),
          ClosePort(m.resolve<api::ClosePort_t>("ClosePort")),
          ReadBuf(m.resolve<api::ReadBuf_t>("ReadBuf")),
          SensorIsConnected(m.resolve<api::SensorIsConnected_t>("SensorIsConnected")),
          TurnOnIndicators(m.resolve<api::TurnOnIndicators_t>("TurnOnIndicators")),
          InstallNotifyWndHandle(m.resolve<api::InstallNotifyWndHandle_t>("InstallNotifyWndHandle")),
          GetVoltageThresholds(m.resolve<api::GetVoltageThresholds_t>("GetVoltageThresholds")),
          Block(m.resolve<api::Block_t>("Block")) {}
    bool complete() const {
        return OpenPort && ClosePort && ReadBuf && SensorIsConnected && TurnOnIndicators && InstallNotifyWndHandle &&
               GetVoltageThresholds && Block;
    }
};

void chooseSensor(const char* replay, const char* sim, const char* schedule) {
    for (auto [name, value] : {std::pair{api::kReplayVariable, replay}, std::pair{api::kSimVariable, sim},
                               std::pair{api::kSimScheduleVariable, schedule}}) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
}

bool moduleIsMapped() {
    void* h = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

struct Note {
    platform::WParam w;
    platform::LParam l;
};

}  // namespace

// Catches: notifications sent to no window or from the wrong thread, the simulated
// sensor not chosen by the environment, and an unload that leaves the poll thread
// running in unmapped code (a crash after the module is gone).
TEST(SensorModule, SimulatedSensorNotifiesTheWindowAndUnloadsAfterClosePort) {
    app();
    chooseSensor(nullptr, "sine", "battery=3.71@0 button@3");
    std::vector<Note> notes;
    platform::CallbackWindow window([&](unsigned m, platform::WParam w, platform::LParam l) {
        if (m == api::kNotifyMessage) notes.push_back({w, l});
        return platform::LResult{0};
    });
    auto has = [&](platform::WParam w, platform::LParam l) {
        return std::any_of(notes.begin(), notes.end(), [&](const Note& n) { return n.w == w && n.l == l; });
    };
    {
        std::string error;
        auto module = platform::Module::load(modulePath(), &error);
        ASSERT_TRUE(module) << error;
        const Exports x(*module);
        ASSERT_TRUE(x.complete());
        EXPECT_TRUE(x.SensorIsConnected());
        double high = 0, low = 0;
        x.GetVoltageThresholds(&high, &low);
        EXPECT_EQ(high, 3.6);
        EXPECT_EQ(low, 3.5);
        EXPECT_EQ(x.InstallNotifyWndHandle(window.handle()), 0);

        ASSERT_TRUE(pumpUntil([&] { return has(1, 1) && has(2, 371) && has(0, 0); }))
            << notes.size() << " notifications";
        EXPECT_EQ(notes.front().w, 1u);
        EXPECT_EQ(notes.front().l, 0) << "the first report: no data yet";

        ASSERT_TRUE(x.OpenPort());
        std::vector<std::int16_t> samples, buf(500);
        ASSERT_TRUE(pumpUntil([&] {
            const int n = x.ReadBuf(buf.data(), 500, 0);
            samples.insert(samples.end(), buf.begin(), buf.begin() + std::max(n, 0));
            return samples.size() >= 1024;
        }));
        // A 1 mV sine: the 12-bit values stay within 819 counts of mid-scale.
        for (std::int16_t v : samples) ASSERT_LE(std::abs(v), 820);
        x.ClosePort();
    }
    EXPECT_FALSE(moduleIsMapped()) << "the module must really be gone";
    // Notifications still queued when the module went away are delivered harmlessly.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until) app().processEvents(QEventLoop::AllEvents, 10);
}

// Catches: the replay backend bypassing the parser, or the file not chosen.
TEST(SensorModule, ReplayFileRunsThroughTheSameParser) {
    app();
    const auto file = fs::temp_directory_path() / ("probix_replay_" + std::to_string(::getpid()) + ".bin");
    {
        const auto bytes = concat({kStatusIdle, kSamplePacket, {0x33, 0x00, 0x7F}, kFlatPacket, kStatusIdle});
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    chooseSensor(file.c_str(), nullptr, nullptr);
    std::vector<std::int16_t> samples;
    {
        auto module = platform::Module::load(modulePath());
        ASSERT_TRUE(module);
        const Exports x(*module);
        ASSERT_TRUE(x.complete());
        ASSERT_TRUE(x.SensorIsConnected());
        ASSERT_TRUE(x.OpenPort());
        std::vector<std::int16_t> buf(500);
        ASSERT_TRUE(pumpUntil([&] {
            const int n = x.ReadBuf(buf.data(), 500, 0);
            samples.insert(samples.end(), buf.begin(), buf.begin() + std::max(n, 0));
            return samples.size() >= 32;
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int extra = x.ReadBuf(buf.data(), 500, 0);
        EXPECT_EQ(extra, 0) << "nothing beyond the file";
        x.ClosePort();
    }
    fs::remove(file);
    auto expected = kSamplePacketValues;
    expected.insert(expected.end(), 16, kFlatPacketValue);
    EXPECT_EQ(samples, expected);
}

// Catches: a sensor that could not be set up reported as connected, or exports that
// touch what was never opened.
TEST(SensorModule, WithoutAUsableSensorTheModuleLoadsNotConnected) {
    app();
    chooseSensor(nullptr, "/nonexistent/record", nullptr);
    auto module = platform::Module::load(modulePath());
    ASSERT_TRUE(module);
    const Exports x(*module);
    ASSERT_TRUE(x.complete());
    EXPECT_FALSE(x.SensorIsConnected());
    EXPECT_FALSE(x.OpenPort());
    std::int16_t buf[10];
    EXPECT_EQ(x.ReadBuf(buf, 10, 0), 0);
    x.TurnOnIndicators(true, true, true, true);
    x.ClosePort();
    EXPECT_TRUE(x.Block(true));
    EXPECT_FALSE(x.Block(false));
    EXPECT_EQ(x.InstallNotifyWndHandle(0x1234), 0);
}
