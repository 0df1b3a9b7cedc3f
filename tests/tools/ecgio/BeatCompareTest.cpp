/*
 * Checks compareBeats, which pairs detected beat samples with reference beat samples inside a
 * matching window and counts true positives, misses and extra detections. One test replays results
 * published by WFDB's bxb for three peer detectors on five mitdb records. It reads the expected
 * counts from a CSV and the beats through the ecgio header and annotation readers. A table of
 * hand-made cases pins down each matching rule, and a last test checks the two ratios, including
 * all-zero counts.
 */
#include "tools/ecgio/BeatCompare.h"
#include "tools/ecgio/WfdbAnnotation.h"
#include "tools/ecgio/WfdbRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace ecgio;
namespace fs = std::filesystem;

namespace {

// ECG_OPEN_DIR is set by the build and points at the open reference databases.
const fs::path kEcgOpen = ECG_OPEN_DIR;

// Reads an annotation file and keeps its beat samples, rescaled to the record's rate by
// beatSamples. A read failure is reported and returns an empty list, so the count comparison that
// follows fails instead of crashing.
std::vector<std::int64_t> beatsOf(const fs::path& path, double recordFsHz)
{
    const auto annotations = readWfdbAnnotations(path);
    EXPECT_TRUE(annotations.ok()) << annotations.error;
    return annotations.ok() ? beatSamples(*annotations.value, recordFsHz) : std::vector<std::int64_t>{};
}

// A minimal CSV reader. The first line gives the column names, and each later line becomes a map
// from column name to cell. There is no quoting, so cells must not contain commas.
std::vector<std::map<std::string, std::string>> readCsv(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> columns;
    std::vector<std::map<std::string, std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        // Strips the carriage return of CRLF line endings. Otherwise it would stick to the last
        // column's value and break std::stoll and std::stod.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> cells;
        std::stringstream cellsIn(line);
        for (std::string cell; std::getline(cellsIn, cell, ',');)
            cells.push_back(cell);
        if (columns.empty()) {
            columns = cells;
            continue;
        }
        std::map<std::string, std::string> row;
        // A short row fills only the columns it has. Cells beyond the header's columns are
        // dropped.
        for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i)
            row[columns[i]] = cells[i];
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

// WFDB's bxb compared three peer detectors with the reference beats of five
// records, from 5 min on and over the whole record. Every count must agree.
TEST(CompareBeats, ReproducesBxbOnPeerDetectors)
{
    const auto rows = readCsv(kEcgOpen / "peer-wfdb/bxb_results.csv");
    // 30 rows: five records, times three detectors, times two windows.
    ASSERT_EQ(rows.size(), 30u);
    for (const auto& row : rows) {
        const std::string& record = row.at("record");
        SCOPED_TRACE(record + " " + row.at("detector") + " " + row.at("window"));
        const auto header = readWfdbHeader(kEcgOpen / "mitdb" / record);
        ASSERT_TRUE(header.ok()) << header.error;
        const double fsHz = header.value->fsHz;
        const std::vector<std::int64_t> reference = beatsOf(kEcgOpen / "mitdb" / (record + ".atr"), fsHz);
        const std::vector<std::int64_t> detected =
            beatsOf(kEcgOpen / "peer-wfdb" / (record + "." + row.at("detector")), fsHz);
        // A window of "from_300s" counts beats from 300 s on. Any other value counts the whole
        // record from 0.
        const double startSec = row.at("window") == "from_300s" ? 300.0 : 0.0;

        // The window is 0.15 s. The header's sample count is passed as the record end, which
        // bounds the extra detections counted after the last reference beat.
        const BeatComparison got = compareBeats(reference, detected, fsHz, 0.15, startSec,
                                                *header.value->sampleCount);
        EXPECT_EQ(got, (BeatComparison{std::stoll(row.at("TP")), std::stoll(row.at("FN")),
                                       std::stoll(row.at("FP"))}))
            << "got TP " << got.truePositives << " FN " << got.falseNegatives << " FP " << got.falsePositives;
        // The ratios are compared in percent to within 0.005, since the CSV gives them with two
        // decimals.
        EXPECT_NEAR(100 * got.sensitivity(), std::stod(row.at("Se_pct")), 0.005);
        EXPECT_NEAR(100 * got.positivePredictivity(), std::stod(row.at("PPV_pct")), 0.005);
    }
}

TEST(CompareBeats, MatchingRules)
{
    // 300 s at 360 Hz is 108000 samples.
    constexpr std::int64_t kFiveMinAt360 = 108000;
    const struct {
        const char* name;
        std::vector<std::int64_t> reference;
        std::vector<std::int64_t> test;
        double fsHz;
        double windowSec;
        double startSec;
        // -1 means no record end is given: detections after the last reference beat are then not
        // counted, as the cases below show.
        std::int64_t endSample;
        BeatComparison expected;
    } cases[] = {
        {"identical", {1000, 1300, 1600}, {1000, 1300, 1600}, 360, 0.15, 0, -1, {3, 0, 0}},
        {"54 samples match, 55 do not", {1000, 2000}, {1054, 1945}, 360, 0.15, 0, -1, {1, 1, 1}},
        {"missed and extra beats", {1000, 1300, 1600}, {1000, 1150, 1600, 1900}, 360, 0.15, 0, 2000, {2, 1, 2}},
        // Both t1 and r2 fit r1 and t2 equally; t2 fits r2 better, so r1 keeps t1.
        {"close beats pair in order", {96, 160}, {128, 185}, 250, 0.148, 0, -1, {2, 0, 0}},
        {"no detections", {1000, 2000}, {}, 360, 0.15, 0, -1, {0, 2, 0}},
        {"no reference beats", {}, {1000}, 360, 0.15, 0, 2000, {0, 0, 1}},
        {"detections after the last reference beat", {1000}, {1000, 5000}, 360, 0.15, 0, -1, {1, 0, 0}},
        {"... counted up to the record end", {1000}, {1000, 5000}, 360, 0.15, 0, 6000, {1, 0, 1}},
        {"... but not past it", {1000}, {1000, 5000}, 360, 0.15, 0, 4000, {1, 0, 0}},
        // Only the beats around and after 5 min count; a detection just before
        // the start still matches the first reference beat after it.
        {"learning period", {kFiveMinAt360 - 1000, kFiveMinAt360 + 10, kFiveMinAt360 + 400},
         {kFiveMinAt360 - 1000, kFiveMinAt360 - 10, kFiveMinAt360 + 400}, 360, 0.15, 300, -1, {2, 0, 0}},
        // A detection right after the start whose successor fits the first
        // reference beat better is dropped, not counted as extra.
        {"first detection after the start", {kFiveMinAt360 + 30}, {kFiveMinAt360 + 1, kFiveMinAt360 + 28},
         360, 0.15, 300, -1, {1, 0, 0}},
    };
    // At 360 Hz a 0.15 s window is 54 samples. So 1054 matches 1000, but 1945 is 55 samples from
    // 2000 and does not, giving TP 1, FN 1, FP 1.
    for (const auto& c : cases) {
        const BeatComparison got =
            compareBeats(c.reference, c.test, c.fsHz, c.windowSec, c.startSec, c.endSample);
        EXPECT_EQ(got, c.expected) << c.name << ": got TP " << got.truePositives << " FN "
                                   << got.falseNegatives << " FP " << got.falsePositives;
    }
}

TEST(CompareBeats, Ratios)
{
    // 90 / (90 + 10) = 0.9 and 90 / (90 + 30) = 0.75. All-zero counts give 0 for both ratios.
    const BeatComparison c{90, 10, 30};
    EXPECT_DOUBLE_EQ(c.sensitivity(), 0.9);
    EXPECT_DOUBLE_EQ(c.positivePredictivity(), 0.75);
    EXPECT_EQ(BeatComparison{}.sensitivity(), 0.0);
    EXPECT_EQ(BeatComparison{}.positivePredictivity(), 0.0);
}
