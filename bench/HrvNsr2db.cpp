// bench_hrv_nsr2db: the engine's time-domain HRV over 300 s windows of the 24 h
// nsr2db record nsr001, set beside an open-source HRV toolbox's values for the
// same windows, and the time tessaryn-cli hrv takes over the whole record.
//
// usage: bench_hrv_nsr2db [--repeat N] [ECG_OPEN_DIR]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/core/RhythmConclusions.h"
#include "engine/core/TRitmManager.h"
#include "tools/cli/HrvInput.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitNoData = 1;
constexpr int kExitUsage = 2;


// The peer file's rows as maps from column name to value.
std::optional<std::vector<std::map<std::string, double>>> readPeer(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    std::vector<std::string> names;
    std::istringstream header(line);
    for (std::string name; std::getline(header, name, ',');) names.push_back(name);
    std::vector<std::map<std::string, double>> rows;
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        std::map<std::string, double> row;
        std::string cell;
        for (std::size_t c = 0; c < names.size() && std::getline(cells, cell, ','); ++c) {
            char* end = nullptr;
            const double v = std::strtod(cell.c_str(), &end);
            // strtod moved end only if it read a number: "12x" stores 12, while "" or "abc" store
            // nothing.
            if (end != cell.c_str()) row[names[c]] = v;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Takes the vector by value so sorting does not reorder the caller's data; {3, 1, 2, 4} gives (2 +
// 3) / 2 = 2.5, and an empty vector gives NaN, printed as nan.
double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Best wall time of a shell command, output discarded; negative when it fails.
double timeCommand(const std::string& command, int repeat) {
    double best = -1;
    for (int i = 0; i < repeat; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        // The time includes the shell's own start, and a nonzero status on any repeat returns -1
        // even if earlier repeats succeeded.
        const int rc = std::system((command + " >/dev/null").c_str());
        const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rc != 0) return -1;
        if (best < 0 || sec < best) best = sec;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = bench::parseRunOptions(argc, argv, 3);
    if (!options) {
        std::cerr << "usage: bench_hrv_nsr2db [--repeat N] [ECG_OPEN_DIR]\n";
        return kExitUsage;
    }
    const auto dir = options->ecgOpen / "nsr2db";
    auto loaded = cli::loadHrvBeats(dir / "nsr001.ecg", std::nullopt);
    if (!loaded.ok()) {
        std::cerr << "bench_hrv_nsr2db: " << loaded.error << '\n';
        return kExitNoData;
    }
    const auto peer = readPeer(dir / "nsr001_hrv_windows_peer.csv");
    // A file with only a header yields no rows, which is treated the same as an unreadable file.
    if (!peer || peer->empty()) {
        std::cerr << "bench_hrv_nsr2db: cannot read " << (dir / "nsr001_hrv_windows_peer.csv").string() << '\n';
        return kExitNoData;
    }
    const cli::HrvBeats& beats = *loaded.value;
    // The toolbox counts window time from the first beat, not from the record's start.
    const double t0 = beats.timesMs.front() / 1000.0;

    strovel::TRhythmSettings settings;
    // Only this manager, used for the per-window comparison, has correction off; the timing below
    // uses a default-constructed manager.
    settings.correction = false;
    strovel::TRitmManager manager(settings);

    // Pairs a printed name with the peer column and the engine parameter index; rel collects
    // relative differences and skipped counts windows left out.
    struct Column {
        const char* name;
        const char* peerKey;
        int param;
        double peerScale;  // the toolbox gives pNN50 as a fraction
        std::vector<double> rel;
        int skipped = 0;
    };
    std::vector<Column> columns{{"mean NN", "NNmean", strovel::hpMeanNN, 1.0, {}},
                                {"SDNN", "SDNN", strovel::hpSDNN, 1.0, {}},
                                {"RMSSD", "RMSSD", strovel::hpRMSSD, 1.0, {}},
                                {"pNN50", "pnn50", strovel::hpPNN50, 100.0, {}}};
    std::vector<double> beatRatio;
    for (const auto& row : *peer) {
        // Rows without both window bounds are dropped silently and are not counted as skipped.
        if (!row.count("t_start") || !row.count("t_end")) continue;
        // Peer times are seconds from the first beat: with the first beat at 1200 ms, t_start 30
        // starts the window at 31.2 s.
        const cli::HrvWindow w = cli::beatsBetween(beats, t0 + row.at("t_start"), t0 + row.at("t_end"));
        strovel::TRitmStruc r;
        cli::computeWindow(manager, beats, w, r);
        // A window where the manager produced no parameters is dropped for every column and for
        // the beat ratio.
        if (r.Params.empty()) continue;
        if (row.count("btsdet") && row.at("btsdet") > 0) beatRatio.push_back(w.count / row.at("btsdet"));
        for (auto& c : columns) {
            const auto it = row.find(c.peerKey);
            const double ref = it == row.end() ? 0.0 : it->second * c.peerScale;
            // Written as a negation so that a NaN reference also counts as skipped, alongside a
            // missing or zero one.
            if (!(std::fabs(ref) > 0)) {
                ++c.skipped;
                continue;
            }
            // Signed relative difference: ours 812 ms against 800 ms gives 0.015, printed as 1.50
            // %; a pNN50 fraction of 0.12 is first scaled to 12.
            c.rel.push_back((r.Params[c.param].Value - ref) / ref);
        }
    }

    std::printf("HRV of nsr2db/nsr001 per 300 s window (%zu windows of the peer file, starting every 30 s from the "
                "first beat), correction off\n\n",
                peer->size());
    std::printf("| parameter | windows | median relative difference, %% | median absolute relative difference, %% |\n");
    std::printf("|-----------|--------:|------------------------------:|---------------------------------------:|\n");
    for (auto& c : columns) {
        std::vector<double> abs;
        // The signed median shows bias, while the median of magnitudes shows typical size
        // regardless of sign.
        for (double d : c.rel) abs.push_back(std::fabs(d));
        std::printf("| %-9s | %7zu | %29.2f | %38.2f |\n", c.name, c.rel.size(), 100 * median(c.rel),
                    100 * median(abs));
    }
    std::printf("\nBeats per window, ours / peer's: median %.3f\n", median(beatRatio));
    for (const auto& c : columns)
        if (c.skipped) std::printf("%s: %d windows without a peer value (or a value of 0) left out\n", c.name, c.skipped);

    // Timing: the rhythm manager in this process, and the command as a user runs it.
    strovel::TRitmManager whole;  // the settings file's defaults: correction on
    double bestSec = -1;
    for (int i = 0; i < options->repeat; ++i) {
        strovel::TRitmStruc r;
        const auto a = std::chrono::steady_clock::now();
        // Only computeWindow is timed; the beats were loaded once before the loop.
        cli::computeWindow(whole, beats, {0, 0, 0, beats.timesMs.size()}, r);
        const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
        if (bestSec < 0 || sec < bestSec) bestSec = sec;
    }
    const std::string cli = std::string(TESSARYN_CLI) + " hrv '" + (dir / "nsr001.ecg").string() +
                            "' --ini /nonexistent/Strovel.ini";
    std::printf("\nWhole record (%zu beats, %.1f h), best of %d runs:\n\n", beats.timesMs.size(),
                (beats.timesMs.back() - beats.timesMs.front()) / 3.6e6, options->repeat);
    std::printf("| what | wall time, s |\n|------|-------------:|\n");
    std::printf("| rhythm manager, whole record, in process | %.3f |\n", bestSec);
    const std::vector<std::pair<std::string, std::string>> runs{
        {"tessaryn-cli hrv (whole record, text)", ""},
        {"tessaryn-cli hrv --window 300 (table)", " --window 300"},
        {"tessaryn-cli hrv --json (whole record)", " --json"},
        {"tessaryn-cli hrv --window 300 --json", " --window 300 --json"},
    };
    // Each variant runs with the same repeat count, and a failure prints a "failed" row in place
    // of a time.
    for (const auto& [name, args] : runs) {
        const double sec = timeCommand(cli + args, options->repeat);
        if (sec < 0)
            std::printf("| %s | failed |\n", name.c_str());
        else
            std::printf("| %s | %.3f |\n", name.c_str(), sec);
    }
    return kExitOk;
}
