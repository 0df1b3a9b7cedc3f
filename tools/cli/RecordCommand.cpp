#include "tools/cli/RecordCommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "analysis/core/intake/TSensorIntake.h"
#include "analysis/core/signal/SignalFiles.h"
#include "analysis/core/signal/TScroller.h"
#include "analysis/core/signal/TSignal.h"
#include "engine/exports/Strovel.h"
#include "platform/Module.h"

namespace cli {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;
constexpr qint64 kConnectWaitMs = 15000;  // the chip's set-up and the first status report
constexpr qint64 kSilenceMs = 5000;       // no sample for this long: the sensor is gone

const char* kUsage =
    "usage: tessaryn-cli record --seconds N --out FILE.tsr [--drop SEC] [--english] [--ini PATH]\n"
    "  records N seconds (the recording length, EndTime) from the USB sensor; the first SEC seconds\n"
    "  (DropSec, default 5) are the transient left out of the file. Without a device the\n"
    "  sensor is chosen by PROBIX_SIM / PROBIX_SIM_SCHEDULE or PROBIX_REPLAY.\n";

bool parseInt(const std::string& text, int& out) {
    std::istringstream in(text);
    in >> out;
    return in && in.eof();
}

// Runs the event loop until `done` holds or `limitMs` passed; false on the limit.
template <class P>
bool pumpUntil(P done, qint64 limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

int runRecord(int argc, char** argv) {
    int seconds = -1, drop = 5;
    std::string out, ini;
    bool english = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((a == "--seconds" || a == "--drop") && hasValue) {
            int& target = a == "--seconds" ? seconds : drop;
            if (!parseInt(argv[++i], target) || target < 0) {
                std::cerr << "tessaryn-cli: " << a << ": not a valid number: " << argv[i] << '\n';
                return kExitBadInput;
            }
        } else if (a == "--out" && hasValue) {
            out = argv[++i];
        } else if (a == "--ini" && hasValue) {
            ini = argv[++i];
        } else if (a == "--english") {
            english = true;
        } else {
            std::cerr << "tessaryn-cli: unexpected argument " << a << '\n' << kUsage;
            return kExitBadInput;
        }
    }
    if (seconds <= 0 || out.empty()) {
        std::cerr << "tessaryn-cli: record needs --seconds N (N > 0) and --out FILE\n" << kUsage;
        return kExitBadInput;
    }
    if (drop >= seconds) {
        std::cerr << "tessaryn-cli: --drop must be shorter than --seconds: nothing would be saved\n";
        return kExitBadInput;
    }

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);

    if (!ini.empty()) setenv(strovel::api::kSettingsPathVariable, ini.c_str(), 1);
    std::string error;
    const std::shared_ptr<const tessaryn::TEngineApi> engine =
        tessaryn::TEngineApi::load(platform::modulePath("Strovel"), error);
    if (!engine) {
        std::cerr << "tessaryn-cli: " << error << '\n';
        return kExitFailure;
    }
    tessaryn::TSignal signal(engine, 0, english);
    signal.startEngine(0);
    signal.StopAtCycles = false;  // exactly the requested length
    tessaryn::TScroller scroller;
    tessaryn::TSensorIntake intake(signal, scroller, platform::programDir() + "/MODULES");
    if (!intake.usbDriver().loaded()) {
        std::cerr << "tessaryn-cli: File not found probix_S.so\n";
        return kExitFailure;
    }
    if (!pumpUntil([&] { return intake.UsbConnected() == 1; }, kConnectWaitMs)) {
        std::cerr << "tessaryn-cli: no sensor sends data (link state " << int(intake.UsbConnected()) << ")\n";
        return kExitFailure;
    }
    intake.SetEndTime(seconds);
    intake.SetDropSec(drop);
    if (!intake.StartRecording()) return kExitFailure;  // the message box went to stderr

    // The recording ends when the engine's buffer is full (or on the sensor's button);
    // a sensor that falls silent ends it as a failure instead of a hang.
    std::int32_t lastCount = -1;
    QElapsedTimer sinceSample;
    sinceSample.start();
    pumpUntil(
        [&] {
            if (!intake.Recording()) return true;
            if (intake.samplesRead() != lastCount) {
                lastCount = intake.samplesRead();
                sinceSample.restart();
            }
            return sinceSample.elapsed() > kSilenceMs;
        },
        (seconds + 60) * 1000LL);
    if (intake.Recording()) {
        intake.StopRecording();
        std::cerr << "tessaryn-cli: the sensor stopped sending data after " << signal.receivedCount()
                  << " samples; nothing written\n";
        return kExitFailure;
    }

    const auto saved = tessaryn::saveToFile(signal, out, 1);
    if (!saved.ok) {
        std::cerr << "tessaryn-cli: " << saved.message << '\n';
        return kExitFailure;
    }
    const int n = signal.receivedCount();
    std::cout << std::fixed << std::setprecision(1) << "Recorded " << n << " samples (" << n * signal.SamplePeriod()
              << " s), R peaks: " << signal.data().RRCount << ", cycles accepted: " << signal.goodCycles()
              << "\nWrote " << out << '\n';
    return kExitOk;
}

}  // namespace cli
