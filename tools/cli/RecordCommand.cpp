/*
 * Records a live signal from the USB sensor into a .tsr file. runRecord checks the options and
 * starts a Qt core application so the sensor intake's events can run. It then loads the engine,
 * waits for the sensor to report a link and starts a recording of the requested length. Events are
 * pumped until the intake stops recording or the sensor falls silent. Only a recording that ended
 * on its own is saved, followed by a summary of samples, duration, R peaks and accepted cycles.
 */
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
#include "tools/cli/ModelSession.h"

namespace cli {

namespace {

constexpr qint64 kConnectWaitMs = 15000;  // the chip's set-up and the first status report
constexpr qint64 kSilenceMs = 5000;       // no sample for this long: the sensor is gone

// Accepts only text that is wholly one integer: "12" passes, while "12x" and "" fail.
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
        // Events are handled for at most 5 ms per turn and the thread then sleeps 2 ms, so waiting
        // does not spin the CPU.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

void setUpRecord(OptionSet& s) {
    s.value("seconds", "N", "The recording length in whole seconds.");
    s.value("out", "FILE.tsr", "The signal file to write.");
    s.value("drop", "SEC", "The transient at the start, left out of the file (default 5).");
    s.flag("english", "Engine texts in English.");
    s.value("ini", "PATH", "The engine's settings file instead of MODULES/Strovel.ini.");
}

int runRecord(const Invocation& inv) {
    if (!inv.positional.empty()) return inv.usageError("unexpected argument " + inv.positional.front());
    int seconds = -1, drop = 5;
    // Every occurrence of --seconds or --drop is checked, and the last one given wins.
    for (const auto& [name, text] : inv.valuesInOrder) {
        if (name != "--seconds" && name != "--drop") continue;
        int& target = name == "--seconds" ? seconds : drop;
        if (!parseInt(text, target) || target < 0) return inv.inputError(name + ": not a valid number: " + text);
    }
    const std::string out = inv.value("out");
    const std::string ini = inv.value("ini");
    const bool english = inv.isSet("english");
    if (seconds <= 0 || out.empty()) return inv.usageError("record needs --seconds N (N > 0) and --out FILE");
    // With the default drop of 5, --seconds 5 is refused here, while --seconds 6 keeps one second.
    if (drop >= seconds) return inv.inputError("--drop must be shorter than --seconds: nothing would be saved");

    // QCoreApplication keeps references to argc and argv, so both must stay alive until the
    // function returns.
    int qtArgc = 1;
    char* qtArgv[] = {inv.programPath, nullptr};
    QCoreApplication app(qtArgc, qtArgv);

    const std::shared_ptr<const tessaryn::TEngineApi> engine = loadEngine(ini);
    if (!engine) return kExitFailure;
    tessaryn::TSignal signal(engine, 0, english);
    signal.startEngine(0);
    signal.StopAtCycles = false;  // exactly the requested length
    tessaryn::TScroller scroller;
    tessaryn::TSensorIntake intake(signal, scroller, platform::programDir() + "/MODULES");
    if (!intake.usbDriver().loaded()) {
        std::cerr << "tessaryn-cli: File not found probix_S.so\n";
        return kExitFailure;
    }
    // The intake reports 1 once the sensor is linked. Any other state after 15 s ends the run.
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
    // lastCount starts at -1, so the first check always restarts this timer.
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
    // Still recording here means the wait ended on silence or on the overall limit. The recording
    // is stopped and no file is written.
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
    // The duration is samples times the sample period: 5000 samples at 0.002 s print as 10.0 s.
    std::cout << std::fixed << std::setprecision(1) << "Recorded " << n << " samples (" << n * signal.SamplePeriod()
              << " s), R peaks: " << signal.data().RRCount << ", cycles accepted: " << signal.goodCycles()
              << "\nWrote " << out << '\n';
    return kExitOk;
}

}  // namespace cli
