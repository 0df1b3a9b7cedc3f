#pragma once
// The engine module as the application loads it, a main window that records the
// model's messages, and small signals made by hand.
#include <QCoreApplication>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "analysis/core/signal/EngineApi.h"
#include "analysis/core/signal/TSignal.h"
#include "platform/MessageBox.h"
#include "platform/WindowHandle.h"

namespace signal_test {

// One module per process, with its settings in a scratch file so that the
// defaults are in force and no shared settings file is written.
inline std::shared_ptr<const tessaryn::TEngineApi> engine() {
    static std::shared_ptr<const tessaryn::TEngineApi> api = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("tsignal_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::remove(dir / "Strovel.ini");
        setenv(strovel::api::kSettingsPathVariable, (dir / "Strovel.ini").c_str(), 1);
        std::string error;
        std::shared_ptr<const tessaryn::TEngineApi> a =
            tessaryn::TEngineApi::load(std::string(BIN_DIR) + "/MODULES/Strovel.so", error);
        if (!a) std::abort();
        return a;
    }();
    return api;
}

// Posted messages need an event loop.
inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "signal_model_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = QCoreApplication::instance() ? QCoreApplication::instance()
                                                              : new QCoreApplication(argc, argv);
    return *a;
}

struct Message {
    unsigned msg;
    platform::WParam w;
    platform::LParam l;
};

// The main window: records every message, and a copy of each progress record.
struct MainWindow {
    std::vector<Message> messages;
    std::vector<tessaryn::TInfoStruc> progress;
    platform::CallbackWindow window{[this](unsigned m, platform::WParam w, platform::LParam l) {
        messages.push_back({m, w, l});
        if (m == tessaryn::kMsgProgress) progress.push_back(*reinterpret_cast<const tessaryn::TInfoStruc*>(w));
        return platform::LResult{0};
    }};
    platform::WindowHandle handle() const { return window.handle(); }
    int count(unsigned m, long w = -1) const {
        int n = 0;
        for (const auto& x : messages)
            if (x.msg == m && (w < 0 || x.w == static_cast<platform::WParam>(w))) ++n;
        return n;
    }
};

// A plain ECG-like train: a narrow R spike of `amplitudeMv` every `rrSec`, in mV.
inline std::vector<double> spikeTrain(double seconds, double rate, double rrSec, double amplitudeMv) {
    const int n = static_cast<int>(std::lround(seconds * rate));
    std::vector<double> s(static_cast<std::size_t>(n), 0.0);
    for (double t = 0.5; t < seconds; t += rrSec) {
        const int c = static_cast<int>(std::lround(t * rate));
        for (int k = -4; k <= 4; ++k)
            if (c + k >= 0 && c + k < n) s[static_cast<std::size_t>(c + k)] = amplitudeMv * (1.0 - std::abs(k) / 5.0);
    }
    return s;
}

}  // namespace signal_test
