// bench_beat_detection: the engine's R peaks scored beat by beat against the
// expert beat annotations of five MIT-BIH Arrhythmia records, beside WFDB's own
// detectors scored the same way.
//
// usage: bench_beat_detection [ECG_OPEN_DIR]
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/ecgio/BeatCompare.h"
#include "tools/ecgio/WfdbAnnotation.h"

namespace {

// Exit codes: 0 after both tables are printed, 1 when the peer table, a record, its annotations or
// the engine run fails; main returns at the first such failure.
constexpr int kExitOk = 0;
constexpr int kExitNoData = 1;
// Tolerance handed to compareBeats for pairing a reference beat with a detected one; it is also
// printed in each table's title, as 150 ms.
constexpr double kMatchWindowSec = 0.15;
// Records read from ECG_OPEN_DIR/mitdb, each with its .atr annotation file; a missing one stops
// the benchmark before any table is printed.
const char* const kRecords[] = {"100", "102", "105", "106", "208"};
// Names looked up in the detector column of bxb_results.csv; their order sets the order of the
// peer columns in every table.
const char* const kPeers[] = {"gqrs", "sqrs", "wqrs"};

// One compared stretch: csvName must equal the window column of bxb_results.csv, startSec is
// passed to compareBeats as the start of the scored stretch, and title heads the table.
struct Window {
    const char* csvName;
    double startSec;
    const char* title;
};
const Window kWindows[] = {
    {"from_300s", 300.0, "From 5 min to the end (standard comparison)"},
    {"whole_record", 0.0, "Whole record"},
};

// (record, detector, window) -> counts from bxb_results.csv.
using PeerTable = std::map<std::tuple<std::string, std::string, std::string>, ecgio::BeatComparison>;

// Skips the first line, then keys each row by its first three cells. A trailing carriage return is
// stripped, so files with CRLF endings also parse. Blank lines are skipped. Cells 3 to 5 are read
// as counts, and the percentage columns are dropped because the figures are recomputed from the
// counts. A later row with the same key replaces an earlier one. The function fails, with error
// set, on a file it cannot open, a row of fewer than six cells, or a count that stoll rejects.
bool readPeerTable(const std::filesystem::path& path, PeerTable& table, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path.string() + ": cannot be opened";
        return false;
    }
    std::string line;
    std::getline(in, line);  // header: record,detector,window,TP,FN,FP,Se_pct,PPV_pct
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> cells;
        std::stringstream split(line);
        for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
        if (cells.size() < 6) {
            error = path.string() + ": short line: " + line;
            return false;
        }
        try {
            // The three counts initialise the comparison in the order TP, FN, FP of cells 3, 4 and
            // 5.
            table[{cells[0], cells[1], cells[2]}] = {std::stoll(cells[3]), std::stoll(cells[4]), std::stoll(cells[5])};
        } catch (const std::exception&) {
            error = path.string() + ": not a number in: " + line;
            return false;
        }
    }
    return true;
}

// Both beat lists are sample numbers at fsHz, the record's own rate, so compareBeats sees
// reference and engine beats in the same units; samples is the record's length at that rate.
struct RecordBeats {
    std::string record;
    double fsHz = 0.0;
    std::int64_t samples = 0;
    std::vector<std::int64_t> reference;
    std::vector<std::int64_t> engine;
};

// Fraction to a percentage with two decimals, e.g. 0.99734 gives "99.73".
std::string percent(double fraction) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", 100.0 * fraction);
    return buf;
}

// A null comparison means the peer table had no row for this record and window.
std::string peerCell(const ecgio::BeatComparison* c) {
    return c ? percent(c->sensitivity()) + " / " + percent(c->positivePredictivity()) : "n/a";
}

// The beats column is TP + FN, the reference beats inside the compared stretch; e.g. TP 2270 and
// FN 3 give 2273.
void printRow(const std::string& record, const ecgio::BeatComparison& ours,
              const std::vector<const ecgio::BeatComparison*>& peers) {
    std::printf("| %-6s | %5lld | %5lld | %4lld | %4lld | %6s | %6s |", record.c_str(),
                static_cast<long long>(ours.truePositives + ours.falseNegatives),
                static_cast<long long>(ours.truePositives), static_cast<long long>(ours.falseNegatives),
                static_cast<long long>(ours.falsePositives), percent(ours.sensitivity()).c_str(),
                percent(ours.positivePredictivity()).c_str());
    for (const auto* p : peers) std::printf(" %15s |", peerCell(p).c_str());
    std::printf("\n");
}

// Only the three counts are summed, so the total row's Se and +P come from the summed counts, not
// from an average of the per-record percentages.
void add(ecgio::BeatComparison& sum, const ecgio::BeatComparison& c) {
    sum.truePositives += c.truePositives;
    sum.falseNegatives += c.falseNegatives;
    sum.falsePositives += c.falsePositives;
}

// Rescores the same engine peaks for this window, with no new engine run, and looks up each peer's
// counts for the same record and window. A peer's total is printed only if every record had a row
// for it. One missing row turns that total into "n/a" rather than a sum over fewer records.
void printTable(const Window& w, const std::vector<RecordBeats>& records, const PeerTable& peers) {
    std::printf("%s (match window %.0f ms, from %.0f s)\n\n", w.title, kMatchWindowSec * 1000, w.startSec);
    std::printf("| record | beats |    TP |   FN |   FP |   Se %% |   +P %% |");
    for (const char* p : kPeers) std::printf(" %-4s Se / +P %% |", p);
    std::printf("\n|--------|------:|------:|-----:|-----:|-------:|-------:|");
    for (std::size_t i = 0; i < std::size(kPeers); ++i) std::printf("----------------:|");
    std::printf("\n");

    ecgio::BeatComparison total;
    std::vector<ecgio::BeatComparison> peerTotals(std::size(kPeers));
    std::vector<bool> peerComplete(std::size(kPeers), true);
    for (const RecordBeats& r : records) {
        const auto ours = ecgio::compareBeats(r.reference, r.engine, r.fsHz, kMatchWindowSec, w.startSec, r.samples);
        add(total, ours);
        std::vector<const ecgio::BeatComparison*> row;
        for (std::size_t i = 0; i < std::size(kPeers); ++i) {
            const auto it = peers.find({r.record, kPeers[i], w.csvName});
            row.push_back(it == peers.end() ? nullptr : &it->second);
            if (it == peers.end())
                peerComplete[i] = false;
            else
                add(peerTotals[i], it->second);
        }
        printRow(r.record, ours, row);
    }
    std::vector<const ecgio::BeatComparison*> totalRow;
    for (std::size_t i = 0; i < std::size(kPeers); ++i) totalRow.push_back(peerComplete[i] ? &peerTotals[i] : nullptr);
    printRow("total", total, totalRow);
    std::printf("\n");
}

}  // namespace

// The reference folder is argv[1], or the one configured at build time. The peer table is read
// first, so missing data fails before any engine run.
int main(int argc, char** argv) {
    const std::filesystem::path ecgOpen = argc > 1 ? std::filesystem::path(argv[1]) : bench::defaultEcgOpenDir();

    PeerTable peers;
    std::string error;
    if (!readPeerTable(ecgOpen / "peer-wfdb" / "bxb_results.csv", peers, error)) {
        std::cerr << "bench_beat_detection: " << error << '\n';
        return kExitNoData;
    }

    std::vector<RecordBeats> records;
    // Each record's peaks use its own engine's delay; only the last record's value survives for
    // the heading.
    int delay = 0;
    for (const char* name : kRecords) {
        const auto recordPath = ecgOpen / "mitdb" / name;
        auto lead = bench::readLeadAtEngineRate(recordPath);
        auto annotations = ecgio::readWfdbAnnotations(recordPath.string() + ".atr");
        if (!lead.ok() || !annotations.ok()) {
            std::cerr << "bench_beat_detection: " << (lead.ok() ? annotations.error : lead.error) << '\n';
            return kExitNoData;
        }
        RecordBeats r;
        r.record = name;
        r.fsHz = lead.value->fileRateHz;
        r.samples = lead.value->fileSamples;
        r.reference = ecgio::beatSamples(*annotations.value, r.fsHz);

        // A fresh engine, stream data and rhythm for each record, so no state carries from one
        // record into the next.
        strovel::TEngine engine;
        strovel::TStreamData data;
        strovel::TRitmStruc rhythm;
        try {
            bench::analyse(engine, lead.value->mv, 1.0 / bench::kEngineRateHz, data, rhythm);
        } catch (const std::exception& e) {
            std::cerr << "bench_beat_detection: record " << name << ": the engine stopped: " << e.what() << '\n';
            return kExitNoData;
        }
        // The filter delay is read after the run and subtracted from each R position before the
        // position is scaled to the file's rate.
        delay = engine.preprocessor.filterDelay();
        r.engine = bench::rPeaksInFile(data, delay, bench::kEngineRateHz, r.fsHz);
        records.push_back(std::move(r));
    }

    std::printf("Beat detection: engine on lead 0 at %.0f Hz (R peaks mapped back to 360 Hz, filter delay %d samples)"
                "\nvs. MIT-BIH .atr beats; peers: WFDB gqrs, sqrs, wqrs (bxb_results.csv)\n\n",
                bench::kEngineRateHz, delay);
    for (const Window& w : kWindows) printTable(w, records, peers);
    std::printf("beats: reference beats in the compared stretch (TP + FN); total: gross, from the summed\n"
                "TP, FN and FP of the five records\n");
    return kExitOk;
}
