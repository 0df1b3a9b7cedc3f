#pragma once
// The sensor intake on the real driver module, with the simulated sensor chosen by
// the environment before the module is loaded, and the real engine module.
#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "analysis/core/intake/TSensorIntake.h"
#include "analysis/core/signal/TScroller.h"
#include "analysis/core/signal/TSignal.h"
#include "sensor/ProbixApi.h"
#include "tests/analysis/signal/SignalTestSupport.h"

namespace intake_test {

inline std::string modulesDir() { return std::string(BIN_DIR) + "/MODULES"; }
inline std::string record100() { return std::string(ECG_OPEN_DIR) + "/mitdb/100"; }

// Runs the event loop until `done` holds; false after a generous limit, so that a
// hang fails the test instead of stopping the run. Nothing is asserted on time.
template <class P>
bool pumpUntil(P done, int limitSec = 60) {
    signal_test::app();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(limitSec);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The sensor the module will find when it is loaded; nullptr unsets a variable.
inline void chooseSensor(const char* sim, const char* schedule = nullptr, const char* replay = nullptr) {
    namespace api = probix::api;
    for (auto [name, value] : {std::pair{api::kReplayVariable, replay}, std::pair{api::kSimVariable, sim},
                               std::pair{api::kSimScheduleVariable, schedule}}) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
}

// A signal model, its scroller and the intake on the modules of the build.
struct Rig {
    signal_test::MainWindow window;
    tessaryn::TSignal signal{signal_test::engine(), window.handle()};
    tessaryn::TScroller scroller;
    std::unique_ptr<tessaryn::TSensorIntake> intake;
    int started = 0, stopped = 0;

    explicit Rig(const std::string& driverDir = modulesDir()) {
        signal_test::app();
        signal.startEngine(window.handle());
        tessaryn::TSensorIntake::Hooks hooks;
        hooks.recordingStarted = [this] { ++started; };
        hooks.recordingStopped = [this] { ++stopped; };
        hooks.mainWindowActive = [] { return true; };
        intake = std::make_unique<tessaryn::TSensorIntake>(signal, scroller, driverDir, window.handle(), hooks);
    }
    ~Rig() {
        intake.reset();  // the driver module unloads before the next test chooses a sensor
    }
    bool connected() {
        return pumpUntil([this] { return intake->UsbConnected() == 1; });
    }
    bool recordingEnds() {
        return pumpUntil([this] { return !intake->Recording(); });
    }
};

}  // namespace intake_test
