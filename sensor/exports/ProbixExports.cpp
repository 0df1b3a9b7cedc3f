// The sensor driver module: one driver per loaded library. The chip is opened and
// the poll started when the library is loaded; unloading stops the poll thread
// before the code goes away, so no poll can run in an unmapped library.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/WindowHandle.h"
#include "sensor/ProbixApi.h"
#include "sensor/backends/Backends.h"
#include "sensor/core/ProbixDriver.h"

#define PROBIX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct ProbixLibrary {
    probix::TSteadyClock clock;
    std::unique_ptr<probix::TProbixDriver> driver;

    // A backend error is only printed, and the driver is still built from whatever device the
    // choice holds. Polling starts only when connect succeeds. A failed connect is printed unless
    // the backend is libftdi and PROBIX_VERBOSE is unset.
    ProbixLibrary() {
        auto choice = probix::chooseBackendFromEnvironment(clock);
        if (!choice.error.empty())
            std::fprintf(stderr, "probix_S: %s: %s\n", choice.name.c_str(), choice.error.c_str());
        driver = std::make_unique<probix::TProbixDriver>(std::move(choice.device), clock, &platform::postMessage);
        if (driver->connect())
            driver->startPolling();
        else if (choice.name != "libftdi" || std::getenv("PROBIX_VERBOSE"))
            std::fprintf(stderr, "probix_S: %s (%s)\n", driver->errorText().c_str(), choice.name.c_str());
    }

    // driver is declared after clock, so the member destructors destroy driver first. disconnect
    // has already run before either member goes.
    ~ProbixLibrary() { driver->disconnect(); }
};

ProbixLibrary* g_library = nullptr;

// The constructor and destructor attributes tie creation to library load and deletion to unload,
// so g_library is null before the one and after the other.
__attribute__((constructor)) void loadLibrary() { g_library = new ProbixLibrary(); }
__attribute__((destructor)) void unloadLibrary() {
    delete g_library;
    g_library = nullptr;
}

// Every export goes through here and dereferences g_library, so the exports may be called only
// while the library is loaded.
probix::TProbixDriver& driver() { return *g_library->driver; }

}  // namespace

PROBIX_EXPORT bool OpenPort() { return driver().openPort(); }

PROBIX_EXPORT void ClosePort() { driver().closePort(); }

PROBIX_EXPORT std::int32_t ReadBuf(std::int16_t* buffer, std::int32_t count, std::int32_t /*reserved*/) {
    return driver().readBuf(buffer, count);
}

PROBIX_EXPORT bool SensorIsConnected() { return driver().sensorIsConnected(); }

PROBIX_EXPORT void TurnOnIndicators(bool first, bool second, bool third, bool momentary) {
    driver().turnOnIndicators(first, second, third, momentary);
}

PROBIX_EXPORT std::int32_t InstallNotifyWndHandle(platform::WindowHandle window) {
    return driver().installNotifyWndHandle(window);
}

// Either pointer may be null. The thresholds come from a static call and need no connected driver.
PROBIX_EXPORT void GetVoltageThresholds(double* high, double* low) {
    double h = 0, l = 0;
    probix::TProbixDriver::voltageThresholds(h, l);
    if (high) *high = h;
    if (low) *low = l;
}

PROBIX_EXPORT bool Block(bool on) { return driver().block(on); }
