// Time from opening a 1 h .tsr file to every chart of the measurement drawn. The file is
// made at run time in a temporary folder: lead 0 of MIT-BIH records 100 and 102, the
// first 30 min of each, resampled 360 -> 512 Hz, put back to back and written with the
// .tsr writer in 1 µV steps (as `tessaryn-cli convert` writes). Timed: loadTsrFile into a
// signal model with the charts attached (read, analyse, hand the results to the charts),
// then every picture of TMeasurementCharts drawn offscreen at the sizes `tessaryn-cli
// render` uses. The first run in the process (cold) and the best of the runs are shown.
//   bench_analysis_load [--repeat N] [ECG_OPEN_DIR]     (default 3 runs)
// Not a test: it reports, it does not judge a figure.
#include <QApplication>
#include <QImage>

#include <algorithm>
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

#include "analysis/core/files/TsrFile.h"
#include "analysis/core/signal/EngineApi.h"
#include "analysis/core/signal/SignalFiles.h"
#include "analysis/core/signal/TSignal.h"
#include "analysis/presentation/measurement/TMeasurementCharts.h"
#include "bench/BenchSupport.h"
#include "platform/Module.h"

using namespace tessaryn;
using namespace tessaryn::charts;

namespace {

constexpr double kHalfHourSec = 1800.0;

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

struct Run {
    double read = 0, load = 0, draw = 0;
    double total() const { return load + draw; }
    std::map<std::string, double> perPicture;
    int beats = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const auto options = bench::parseRunOptions(argc, argv, 3);
    if (!options) {
        std::cerr << "usage: bench_analysis_load [--repeat N] [ECG_OPEN_DIR]\n";
        return 2;
    }
    // One hour at the engine's rate from two half-hour records.
    std::vector<double> hour;
    for (const char* name : {"100", "102"}) {
        auto lead = bench::readLeadAtEngineRate(options->ecgOpen / "mitdb" / name, 0);
        if (!lead.ok()) {
            std::cerr << "bench_analysis_load: " << lead.error << '\n';
            return 1;
        }
        const std::vector<double>& mv = lead.value->mv;
        const auto n = std::min(mv.size(), static_cast<std::size_t>(kHalfHourSec * bench::kEngineRateHz));
        hour.insert(hour.end(), mv.begin(), mv.begin() + static_cast<long>(n));
    }
    const auto scratch = std::filesystem::temp_directory_path() / ("bench_load_" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    const auto file = scratch / "hour.tsr";
    TsrHeader header;
    header.samplePeriodSec = 1.0 / bench::kEngineRateHz;
    header.sampleType = TsrSampleType::SmallInt;
    header.scaleMvPerUnit = 0.001;
    header.measurementComment = "mitdb 100 + 102, lead 0, 2 x 30 min";
    if (auto written = writeTsrFile(file, header, hour); !written.ok()) {
        std::cerr << "bench_analysis_load: " << written.message << '\n';
        return 1;
    }
    const auto fileBytes = std::filesystem::file_size(file);
    hour = {};

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv(strovel::api::kSettingsPathVariable, (scratch / "Strovel.ini").c_str(), 1);
    QApplication app(argc, argv);
    std::string error;
    const std::shared_ptr<const TEngineApi> engine = TEngineApi::load(platform::modulePath("Strovel"), error);
    if (!engine) {
        std::cerr << "bench_analysis_load: " << error << '\n';
        return 1;
    }
    // The program's objects, made once at start-up; each run opens the file again.
    TSignal signal(engine);
    TChartContext context;
    TScroller scroller;
    TMeasurementCharts charts(signal, scroller, context);
    signal.startEngine(0);

    std::vector<Run> runs;
    for (int r = 0; r < options->repeat; ++r) {
        Run run;
        // Reading and decoding alone, for the split; not part of the total.
        const auto r0 = std::chrono::steady_clock::now();
        if (!readTsrFile(file).ok()) std::cerr << "bench_analysis_load: the file does not read back\n";
        run.read = seconds(std::chrono::steady_clock::now() - r0);
        const auto t0 = std::chrono::steady_clock::now();
        TTsrLoadOptions load;
        load.identityFromFile = true;
        const auto loaded = loadTsrFile(signal, file, load);
        if (!loaded.ok) {
            std::cerr << "bench_analysis_load: " << loaded.message << '\n';
            std::filesystem::remove_all(scratch);
            return 1;
        }
        QCoreApplication::processEvents();  // the posted "finished" message
        const auto t1 = std::chrono::steady_clock::now();
        for (const auto& picture : charts.pictures()) {
            const auto p0 = std::chrono::steady_clock::now();
            const QImage image = TMeasurementCharts::render(picture);
            run.perPicture[picture.name] = seconds(std::chrono::steady_clock::now() - p0);
            if (image.isNull()) std::cerr << "bench_analysis_load: " << picture.name << " drew nothing\n";
        }
        const auto t2 = std::chrono::steady_clock::now();
        run.load = seconds(t1 - t0);
        run.draw = seconds(t2 - t1);
        run.beats = static_cast<int>(signal.ritm().NN.size());
        runs.push_back(std::move(run));
    }
    std::filesystem::remove_all(scratch);

    const Run& cold = runs.front();
    const Run& best = *std::min_element(runs.begin(), runs.end(),
                                        [](const Run& a, const Run& b) { return a.total() < b.total(); });
    std::printf("Analysis load: 1 h .tsr (lead 0 of mitdb 100 + 102, 2 x 30 min, 512 Hz, %.1f MB) to every chart "
                "drawn, %zu runs\n\n",
                double(fileBytes) / 1e6, runs.size());
    std::printf("| part                                   | cold run, s | best of %d, s | goal / note                   |\n",
                options->repeat);
    std::printf("|----------------------------------------|------------:|-------------:|-------------------------------|\n");
    const std::string beats = std::to_string(best.beats) + " R-R intervals";
    std::printf("| loadTsrFile: read + analyse            | %11.3f | %12.3f | %-29s |\n", cold.load, best.load,
                beats.c_str());
    std::printf("| of it: the file read (readTsrFile)     | %11.3f | %12.3f | timed apart, not in the total |\n",
                cold.read, best.read);
    std::printf("| every chart drawn (14 pictures)        | %11.3f | %12.3f | renderImage / grab            |\n",
                cold.draw, best.draw);
    std::printf("| total                                  | %11.3f | %12.3f | goal: <= 2 s                  |\n",
                cold.total(), best.total());
    std::printf("\nPictures of the best run, ms:");
    for (const auto& p : charts.pictures())
        std::printf(" %s %.1f,", p.name.c_str(), 1000.0 * best.perPicture.at(p.name));
    std::printf("\nload average %s on %ld cores\n", loadAverage().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
    return 0;
}
