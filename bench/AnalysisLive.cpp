// CPU of the analysis program's live path at 512 Hz: the simulated USB sensor (MIT-BIH
// record 100) through the run-time module probix_S, the sensor intake, the signal model
// and the engine module Strovel into every chart of a measurement, laid out in one
// visible window so that paint events really happen. Prints the share of one core the
// whole process (all threads) takes over the recording's steady part.
//   bench_analysis_live [SECONDS] [ECG_OPEN_DIR]     (default 60 s measured)
// Not a test: it reports, it does not judge a figure.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "analysis/core/intake/TSensorIntake.h"
#include "analysis/core/signal/EngineApi.h"
#include "analysis/core/signal/TSignal.h"
#include "analysis/presentation/measurement/TMeasurementCharts.h"
#include "platform/Module.h"
#include "platform/WindowHandle.h"
#include "sensor/ProbixApi.h"

using namespace tessaryn;
using namespace tessaryn::charts;

namespace {

// This span is waited out before the first mark, and it is also added to the recording's end time.
constexpr double kSettleSec = 5.0;  // the screen and the engine's learning before the figure

// With CLOCK_PROCESS_CPUTIME_ID this counts CPU time across all threads; with
// CLOCK_THREAD_CPUTIME_ID it counts only the calling thread's time.
double cpuSec(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A steady clock is used so that changes to the system clock cannot distort the differences taken
// between marks.
double wallSec() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

int threadCount() {
    int n = 0;
    // Each entry under /proc/self/task is one thread of this process.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        // Returning false lets the paint event reach the widget as usual; the filter only counts
        // it.
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    double measuredSec = 60.0;
    std::filesystem::path ecgOpen = SUITE_ECG_OPEN_DIR;
    // atof returns 0 for text that is not a number, and the check below rejects that; the negated
    // comparison also rejects NaN.
    if (argc > 1) measuredSec = std::atof(argv[1]);
    if (argc > 2) ecgOpen = argv[2];
    if (!(measuredSec >= 1.0)) {
        std::cerr << "usage: bench_analysis_live [SECONDS >= 1] [ECG_OPEN_DIR]\n";
        return 2;
    }
    const std::filesystem::path record = ecgOpen / "mitdb" / "100";
    if (!std::filesystem::exists(record.string() + ".dat")) {
        std::cerr << "bench_analysis_live: no " << record << ".dat\n";
        return 1;
    }
    // Without a display there is nothing to paint on; the offscreen platform still paints.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // The sensor the driver module finds when it is loaded: the simulator on record 100.
    setenv(probix::api::kSimVariable, record.c_str(), 1);
    // These are cleared so that values inherited from the caller's environment do not reach the
    // driver module.
    unsetenv(probix::api::kReplayVariable);
    unsetenv(probix::api::kSimScheduleVariable);
    // The engine's defaults, not a settings file left by someone else.
    const auto scratch = std::filesystem::temp_directory_path() / ("bench_live_" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    setenv(strovel::api::kSettingsPathVariable, (scratch / "Strovel.ini").c_str(), 1);

    // QApplication is created only after the environment is set, because the platform choice above
    // is read when it is constructed.
    QApplication app(argc, argv);
    std::string error;
    const std::shared_ptr<const TEngineApi> engine = TEngineApi::load(platform::modulePath("Strovel"), error);
    if (!engine) {
        std::cerr << "bench_analysis_live: " << error << '\n';
        return 1;
    }

    // This window procedure answers every message with 0; the model, the engine start and the
    // intake only need its handle.
    platform::CallbackWindow mainWindow{[](unsigned, platform::WParam, platform::LParam) {
        return platform::LResult{0};
    }};
    TSignal signal(engine, mainWindow.handle());
    signal.startEngine(mainWindow.handle());
    TChartContext context;
    TScroller scroller;  // the main window's: shared by the intake and the charts

    // Every chart on one screen, as large as the main window's pages show them.
    QWidget window;
    window.setWindowTitle("bench_analysis_live");
    auto charts = std::make_unique<TMeasurementCharts>(signal, scroller, context, &window);
    auto* grid = new QGridLayout(&window);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    // The three strips and their scroll bar span all four columns, and the smaller pictures share
    // the rows below.
    grid->addWidget(&charts->rawChart(), 0, 0, 1, 4);
    grid->addWidget(&charts->filteredChart(), 1, 0, 1, 4);
    grid->addWidget(&charts->processedChart(), 2, 0, 1, 4);
    grid->addWidget(&charts->timeScrollBar(), 3, 0, 1, 4);
    grid->addWidget(&charts->trajectoryChart(), 4, 0);
    grid->addWidget(&charts->stChart(), 4, 1);
    grid->addWidget(&charts->meanChart(), 4, 2);
    grid->addWidget(&charts->symmetryChart(), 4, 3);
    grid->addWidget(&charts->rhythmChart(), 5, 0);
    grid->addWidget(&charts->scatterChart(), 5, 1);
    grid->addWidget(&charts->histogramChart(), 5, 2);
    grid->addWidget(&charts->spectrumChart(), 5, 3);
    grid->addWidget(&charts->barsChart(), 6, 0);
    grid->addWidget(&charts->hrvParameters(), 6, 1);
    grid->addWidget(&charts->hrvConclusions(), 6, 2);
    grid->addWidget(&charts->symmetryScrollBar(), 7, 0, 1, 2);
    grid->addWidget(&charts->rhythmScrollBar(), 7, 2, 1, 2);
    window.resize(1400, 900);
    // The window must be visible for paint events to be delivered and counted.
    window.show();

    // One counter covers only the processed strip; the other adds up the paint events of every
    // picture.
    PaintCounter processedPaints, allPaints;
    charts->processedChart().installEventFilter(&processedPaints);
    const auto pictures = charts->pictures();
    std::vector<std::unique_ptr<PaintCounter>> perPicture;
    for (const auto& p : pictures) {
        // A table paints its cells on its viewport.
        auto* area = qobject_cast<QAbstractScrollArea*>(p.widget);
        // Other widgets are counted directly on themselves.
        QWidget* target = area ? area->viewport() : p.widget;
        target->installEventFilter(&allPaints);
        // perPicture keeps the same order as pictures, and the report pairs them by index.
        perPicture.push_back(std::make_unique<PaintCounter>());
        target->installEventFilter(perPicture.back().get());
    }

    TSensorIntake::Hooks hooks;
    // The hook always answers true, so the intake behaves as if the main window is active.
    hooks.mainWindowActive = [] { return true; };
    auto intake = std::make_unique<TSensorIntake>(signal, scroller, platform::programDir() + "/MODULES",
                                                  mainWindow.handle(), hooks);
    signal.StopAtCycles = false;
    // With 60 measured seconds the end time is 60 + 5 + 5 = 70 s, which leaves 5 s of slack after
    // the second mark; the cast drops fractions, so 60.5 also gives 70.
    intake->SetEndTime(static_cast<std::int32_t>(measuredSec + kSettleSec + 5.0));

    struct Mark {
        double wall = 0, cpu = 0, mainThreadCpu = 0;
        int received = 0, processedPaints = 0, allPaints = 0;
        std::vector<int> perPicture;
    };
    Mark from, to;
    double startedWall = -1;
    int exitCode = 0;
    // Marks are taken in the timer callback on the main thread, so the thread clock measures that
    // thread.
    auto mark = [&](Mark& m) {
        m.wall = wallSec();
        m.cpu = cpuSec(CLOCK_PROCESS_CPUTIME_ID);
        m.mainThreadCpu = cpuSec(CLOCK_THREAD_CPUTIME_ID);
        m.received = signal.receivedCount();
        m.processedPaints = processedPaints.count;
        m.allPaints = allPaints.count;
        m.perPicture.clear();
        for (const auto& c : perPicture) m.perPicture.push_back(c->count);
    };

    // Wait for the sensor, start, let the recording settle, measure, stop.
    const double launched = wallSec();
    QTimer step;
    // The run is driven by this 20 ms poll on the main thread.
    step.setInterval(20);
    QObject::connect(&step, &QTimer::timeout, [&] {
        const double now = wallSec();
        if (startedWall < 0) {
            // Recording starts only once the intake reports the USB sensor as connected (value 1).
            if (intake->UsbConnected() == 1) {
                if (!intake->StartRecording()) {
                    std::cerr << "bench_analysis_live: the recording did not start\n";
                    exitCode = 1;
                    app.quit();
                    return;
                }
                startedWall = now;
            } else if (now - launched > 30) {
                std::cerr << "bench_analysis_live: no sensor within 30 s\n";
                exitCode = 1;
                app.quit();
            }
            return;
        }
        // A wall time of zero means the start mark has not been taken yet.
        if (from.wall == 0 && now - startedWall >= kSettleSec) {
            mark(from);
            // bench/analysis-live.sh measures the X server over the same stretch.
            std::fprintf(stderr, "steady part begins\n");
        }
        // The measured time starts from the first mark, so the whole run is about the settle time
        // plus the measured time.
        if (from.wall != 0 && now - from.wall >= measuredSec) {
            mark(to);
            std::fprintf(stderr, "steady part ends\n");
            app.quit();
        }
        if (!intake->Recording()) {
            std::cerr << "bench_analysis_live: the recording ended early\n";
            exitCode = 1;
            app.quit();
        }
    });
    step.start();
    app.exec();
    // Threads are counted while the intake and the charts still exist.
    const int threads = threadCount();
    // The intake is destroyed before the charts, and both go before the window at the end of main.
    intake.reset();
    charts.reset();
    std::filesystem::remove_all(scratch);
    if (exitCode != 0) return exitCode;

    // All figures are differences between the two marks, divided by the measured wall time.
    const double wall = to.wall - from.wall;
    const double samples = to.received - from.received;
    auto number = [](double v, int decimals) {
        char b[32];
        std::snprintf(b, sizeof b, "%.*f", decimals, v);
        return std::string(b);
    };
    auto row = [](const std::string& figure, const std::string& value, const std::string& note) {
        // The widths 40, 14 and 36 plus a space on each side match the 42, 16 and 38 dashes of the
        // separator row.
        std::printf("| %-40s | %14s | %-36s |\n", figure.c_str(), value.c_str(), note.c_str());
    };
    std::printf("Analysis live path: simulated USB sensor (mitdb/100) -> probix_S -> intake -> model -> Strovel -> "
                "every chart, %s platform, window 1400x900\n\n",
                qPrintable(QGuiApplication::platformName()));
    row("figure", "value", "goal / note");
    std::printf("|%s|%s|%s|\n", std::string(42, '-').c_str(), std::string(16, '-').c_str(),
                std::string(38, '-').c_str());
    row("measured, s", number(wall, 1), "from " + number(kSettleSec, 0) + " s after the start");
    // CPU seconds are divided by wall seconds: 1.2 s over 60 s gives 2.00 %. With several busy
    // threads the figure can exceed 100.
    row("process CPU, % of one core", number(100.0 * (to.cpu - from.cpu) / wall, 2),
        "goal: <= 5 %; all " + std::to_string(threads) + " threads");
    row("main thread CPU, % of one core", number(100.0 * (to.mainThreadCpu - from.mainThreadCpu) / wall, 2),
        "intake, model, engine, painting");
    // For example, 30720 samples over 60 s prints 512.0 per s.
    row("samples received", number(samples, 0), number(samples / wall, 1) + " per s (512 expected)");
    row("repaints of the processed chart per s", number((to.processedPaints - from.processedPaints) / wall, 1), "");
    row("paint events of all pictures per s", number((to.allPaints - from.allPaints) / wall, 1),
        "12 charts and 2 tables");
    // The core count is the number of processors currently online.
    row("load average (1, 5, 15 min)", loadAverage(), "on " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores");
    std::printf("\nPaint events per s:");
    // Entries are separated by commas, and a newline follows the last one.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        std::printf(" %s %.1f%s", pictures[i].name.c_str(), (to.perPicture[i] - from.perPicture[i]) / wall,
                    i + 1 < pictures.size() ? "," : "\n");
    return 0;
}
