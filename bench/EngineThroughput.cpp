// bench_engine_throughput: how fast one engine analyses an hour of 512 Hz ECG,
// and how much memory that takes beyond the arrays the engine must hold.
//
// usage: bench_engine_throughput [--repeat N] [ECG_OPEN_DIR]
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitNoData = 1;
constexpr int kExitUsage = 2;
constexpr double kPartSec = 1800.0;  // 30 min of each record
// The goal row multiplies this by the signal's length in hours, so the one-hour input gets a goal
// of 1.0 s of wall time.
constexpr double kGoalSecPerHour = 1.0;
constexpr double kMiB = 1024.0 * 1024.0;


// Counts CPU time of every thread in the process, so the difference of two calls around a run
// includes any threads the engine might start.
double processCpuSec() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Resident bytes now; 0 when /proc cannot tell.
double residentBytes() {
    // The first field of statm is the total program size in pages and the second is resident
    // pages; only the second is used, scaled by the system page size.
    std::ifstream statm("/proc/self/statm");
    long long sizePages = 0, residentPages = 0;
    if (!(statm >> sizePages >> residentPages)) return 0.0;
    return static_cast<double>(residentPages) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// ru_maxrss is the high-water mark over the whole process life, so a peak reached while reading
// and resampling the records also counts here.
double peakResidentBytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return 1024.0 * static_cast<double>(u.ru_maxrss);  // Linux reports KiB
}

// What reset() has to reserve for a measurement of `samples` samples.
double engineArrayBytes(std::size_t samples, double durationSec) {
    using namespace strovel;
    // Three doubles per sample plus one TBeatData; the one-hour input has 2 × 921600 = 1843200
    // samples.
    const double perSample = 3 * sizeof(double) + sizeof(TBeatData);
    // Cycle slots at three per second of signal plus one: 3600 s gives 10801.
    const double beats = std::nearbyint(durationSec * 3) + 1;
    return static_cast<double>(samples) * perSample + beats * (sizeof(TRRRecord) + sizeof(TCycle));
}

struct Run {
    double wallSec = 0.0;
    double cpuSec = 0.0;
    int rPeaks = 0;
    int cycles = 0;
};

// Each call builds a fresh engine, data and rhythm, so no run carries state into the next; the
// clocks bracket only analyse, not construction.
Run timeOneRun(const std::vector<double>& signal, double dt) {
    strovel::TEngine engine;
    strovel::TStreamData data;
    strovel::TRitmStruc rhythm;
    const double cpu0 = processCpuSec();
    const auto wall0 = std::chrono::steady_clock::now();
    bench::analyse(engine, signal, dt, data, rhythm);
    const auto wall1 = std::chrono::steady_clock::now();
    const double cpu1 = processCpuSec();
    // Field order follows Run: wall, CPU, then the R peak and cycle counts, which main compares
    // across runs.
    return {std::chrono::duration<double>(wall1 - wall0).count(), cpu1 - cpu0, data.RRCount, data.CyclesCount};
}

// The widths match the header printed in main, so every row lines up with the table.
void row(const char* name, const std::string& value, const std::string& note = {}) {
    std::printf("| %-34s | %18s | %-36s |\n", name, value.c_str(), note.c_str());
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = bench::parseRunOptions(argc, argv, 1);
    if (!options) {
        std::cerr << "usage: bench_engine_throughput [--repeat N] [ECG_OPEN_DIR]\n";
        return kExitUsage;
    }

    // One hour: the first 30 min of lead 0 of records 100 and 102, back to back.
    std::vector<double> signal;
    // 1800 s × 512 Hz = 921600 samples taken from each record.
    const auto partSamples = static_cast<std::size_t>(std::llround(kPartSec * bench::kEngineRateHz));
    for (const char* record : {"100", "102"}) {
        auto lead = bench::readLeadAtEngineRate(options->ecgOpen / "mitdb" / record);
        if (!lead.ok()) {
            std::cerr << "bench_engine_throughput: " << lead.error << '\n';
            return kExitNoData;
        }
        // After resampling each record must supply a full half hour, or the combined signal would
        // be shorter than one hour.
        if (lead.value->mv.size() < partSamples) {
            std::cerr << "bench_engine_throughput: record " << record << " is shorter than 30 min\n";
            return kExitNoData;
        }
        // Only the first partSamples of each record are copied, so the second record starts
        // immediately after the first.
        signal.insert(signal.end(), lead.value->mv.begin(), lead.value->mv.begin() + static_cast<long>(partSamples));
    }
    const double dt = 1.0 / bench::kEngineRateHz;
    const double durationSec = static_cast<double>(signal.size()) * dt;
    const double hours = durationSec / 3600.0;

    // Hand back what reading and resampling freed, so that the engine's arrays
    // cannot reuse pages already counted as resident before the run.
    malloc_trim(0);
    const double residentBefore = residentBytes();
    // best holds the fastest run; its CPU time and counts are the ones printed.
    Run best;
    bool sameResult = true;
    for (int i = 0; i < options->repeat; ++i) {
        Run run;
        try {
            run = timeOneRun(signal, dt);
        } catch (const std::exception& e) {
            std::cerr << "bench_engine_throughput: the engine stopped: " << e.what() << '\n';
            return kExitNoData;
        }
        // The same input must give the same beats in every run: engines share no state.
        if (i > 0 && (run.rPeaks != best.rPeaks || run.cycles != best.cycles)) sameResult = false;
        // The first run always seeds best, since the default Run has zero wall time and would
        // otherwise never be beaten.
        if (i == 0 || run.wallSec < best.wallSec) best = run;
    }
    const double peak = peakResidentBytes();
    const double arrays = engineArrayBytes(signal.size(), durationSec);

    std::printf("Engine throughput: lead 0 of mitdb 100 + 102 (30 min each), 360 -> 512 Hz, portions of %d samples",
                bench::kPortionSamples);
    // The suffix appears only with more than one repeat, and both branches finish the title line.
    std::printf("%s\n\n", options->repeat > 1 ? (", best of " + std::to_string(options->repeat) + " runs").c_str() : "");
    std::printf("| %-34s | %18s | %-36s |\n", "figure", "value", "goal / note");
    std::printf("|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(20, '-').c_str(),
                std::string(38, '-').c_str());
    row("samples", std::to_string(signal.size()), "512 Hz");
    row("signal duration, s", fixed(durationSec, 1), fixed(hours, 3) + " h");
    row("wall time, s", fixed(best.wallSec, 3), "goal: <= " + fixed(kGoalSecPerHour * hours, 1) + " s");
    row("CPU time, s", fixed(best.cpuSec, 3), "whole process, engine run only");
    // For example, 3600 s of signal analysed in 0.5 s gives 7200.
    row("times real time", fixed(durationSec / best.wallSec, 0), "signal duration / wall time");
    row("R peaks found", std::to_string(best.rPeaks), sameResult ? "" : "DIFFERS BETWEEN RUNS");
    row("cycles", std::to_string(best.cycles), sameResult ? "" : "DIFFERS BETWEEN RUNS");
    row("RSS before the engine run, MiB", fixed(residentBefore / kMiB, 1), "/proc/self/statm");
    row("peak RSS, MiB", fixed(peak / kMiB, 1), "getrusage ru_maxrss");
    row("peak - before, MiB", fixed((peak - residentBefore) / kMiB, 1),
        "goal: <= arrays + a small constant");
    row("engine arrays, MiB", fixed(arrays / kMiB, 1), "Signal, Filtered, Processed, Beats,");
    row("", "", "RRs, Cycles for this measurement");
    // Subtracts the estimated arrays from the peak increase; a negative value means the engine
    // used less than engineArrayBytes predicts.
    row("beyond the arrays, MiB", fixed((peak - residentBefore - arrays) / kMiB, 1), "");
    return kExitOk;
}
