// tessaryn-cli run as a user runs it: exit codes, output and error lines.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "tools/ecgio/BeatCompare.h"
#include "tools/ecgio/WfdbAnnotation.h"

namespace fs = std::filesystem;

namespace {

using clitest::Result;
using clitest::runCli;
using clitest::scratchDir;

std::string sample() { return std::string(SOURCE_DIR) + "/data/mitdb100-3min.tsr"; }
std::string mitdb(const std::string& rec) { return std::string(ECG_OPEN_DIR) + "/mitdb/" + rec; }

std::vector<char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

fs::path writeBytes(const std::string& name, const std::string& bytes) {
    const auto p = scratchDir() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

}  // namespace

TEST(Cli, SummaryOfTheShippedRecording) {
    const Result r = runCli("analyse '" + sample() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Samples:         92160 at 512.0 Hz (180.0 s)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Reference cycle: found"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Mean heart rate: 7"), std::string::npos) << r.out;  // record 100 runs at about 75/min
}

// The shipped sample is the first 3 minutes of record 100: its peaks, reported at the
// file's own rate and time, must fall on the expert's beats (360 Hz, scaled to 512 Hz).
TEST(Cli, PeaksLineUpWithTheExpertBeatsOfTheSourceRecord) {
    const Result r = runCli("analyse '" + sample() + "' --peaks");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::int64_t> peaks;
    std::istringstream in(r.out);
    for (long long v; in >> v;) peaks.push_back(v);
    auto atr = ecgio::readWfdbAnnotations(mitdb("100.atr"));
    ASSERT_TRUE(atr.ok()) << atr.error;
    std::vector<std::int64_t> beats;
    for (auto s : ecgio::beatSamples(*atr.value, 360.0))
        if (s < 180 * 360) beats.push_back(std::llround(s * 512.0 / 360.0));
    // Scored from 5 s on: the detector learns its threshold over the first 4 s.
    const auto score = ecgio::compareBeats(beats, peaks, 512.0, 0.15, 5.0, 175 * 512);
    EXPECT_EQ(score.falsePositives, 0);
    EXPECT_EQ(score.falseNegatives, 0);
    // And to within a few samples, not just within the 150 ms window.
    for (auto p : peaks) {
        std::int64_t best = 1 << 30;
        for (auto b : beats) best = std::min<std::int64_t>(best, std::llabs(b - p));
        EXPECT_LE(best, 8) << p;
    }
}

TEST(Cli, JsonHoldsAConsistentPictureOfTheRun) {
    const Result r = runCli("analyse '" + sample() + "' --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QJsonParseError err;
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
    const QJsonObject o = doc.object();
    const auto engineIdx = o["r_peaks"].toObject()["engine_index"].toArray();
    const auto fileIdx = o["r_peaks"].toObject()["file_index"].toArray();
    const auto rr = o["rr_records"].toArray();
    const auto cycles = o["cycles"].toArray();
    ASSERT_GT(engineIdx.size(), 200);
    EXPECT_EQ(fileIdx.size(), engineIdx.size());
    EXPECT_EQ(rr.size(), engineIdx.size());
    EXPECT_EQ(cycles.size(), engineIdx.size() - 1);
    const int delay = o["engine_delay_samples"].toInt();
    EXPECT_EQ(delay, 458);
    EXPECT_EQ(fileIdx[3].toInt(), engineIdx[3].toInt() - delay);  // same rate: only the delay
    EXPECT_TRUE(o["reference_found"].toBool());
    EXPECT_EQ(o["cycles_accepted"].toInt() + o["cycles_discarded"].toInt(), cycles.size() - 1);
    EXPECT_EQ(o["notifications"].toObject()["0x1402"].toInt(), 1);
    const auto av = o["averaged_cycle"].toObject();
    EXPECT_EQ(av["samples_mv"].toArray().size(), av["length"].toInt());
    const auto c5 = cycles[5].toObject();
    EXPECT_EQ(c5["start"].toInt() + c5["r_offset"].toInt(), engineIdx[6].toInt());
    // Wave marks: the averaged cycle's points in wave order, the record's S after its R.
    const auto points = av["points"].toObject();
    EXPECT_LT(points["p"].toInt(), points["q"].toInt());
    EXPECT_LT(points["q"].toInt(), points["r"].toInt());
    EXPECT_LT(points["r"].toInt(), points["s"].toInt());
    EXPECT_LT(points["s"].toInt(), points["t"].toInt());
    const auto rr5 = rr[5].toObject();
    EXPECT_TRUE(rr5["marked"].toBool());
    EXPECT_GT(rr5["marks"].toObject()["s"].toInt(), 0);
    EXPECT_EQ(rr5["strokes"].toArray().size(), 6);
    const auto add = o["additional_parameters"].toObject();
    EXPECT_EQ(add.size(), 18);
    EXPECT_GT(add["r_amplitude_mv"].toDouble(), 0.5);  // record 100's R waves are about 1 mV
    EXPECT_GT(add["qrs_s"].toDouble(), 0.03);
    EXPECT_LT(add["qrs_s"].toDouble(), 0.12);
    EXPECT_TRUE(o["st_positive"].isArray());
    EXPECT_TRUE(o["symmetry"].toObject().contains("positive_mean"));
}

TEST(Cli, ConvertedRecordingsAnalyseLikeTheirSource) {
    const auto out = scratchDir() / "102-part.tsr";
    const Result c = runCli("convert '" + mitdb("102.hea") + "' '" + out.string() + "' --start 10 --seconds 60");
    ASSERT_EQ(c.exitCode, 0) << c.err;
    const Result a = runCli("analyse '" + out.string() + "'");
    ASSERT_EQ(a.exitCode, 0) << a.err;
    EXPECT_NE(a.out.find("Samples:         30720 at 512.0 Hz (60.0 s)"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("Reference cycle: found"), std::string::npos) << a.out;
}

TEST(Cli, WfdbRecordsAtTheirOwnRateAndOtherLeads) {
    const Result native = runCli("analyse '" + mitdb("105.hea") + "' --native-rate --lead 1");
    ASSERT_EQ(native.exitCode, 0) << native.err;
    EXPECT_NE(native.out.find("at 360.0 Hz (1805.6 s)"), std::string::npos) << native.out;
    EXPECT_NE(native.out.find("lead 1 (V1)"), std::string::npos) << native.out;
}

TEST(Cli, BadInputGivesOneErrorLineAndExitCode2) {
    const auto good = readBytes(sample());
    const std::string text(good.begin(), good.end());
    const auto headerEnd = text.find("92160\r\n") + 7;
    std::string wrongType = text;
    wrongType.replace(wrongType.find("smallint"), 8, "float32!");
    std::string lyingCount = text;
    lyingCount.replace(lyingCount.find("92160\r\n"), 5, "99999");
    struct Case {
        std::string name;
        std::string args;
        std::string mention;
    } cases[] = {
        {"missing file", "analyse /nonexistent/x.tsr", "x.tsr"},
        {"wrong magic", "analyse " + writeBytes("magic.tsr", "Tessaryn File v2\r\n" + text.substr(18)).string(),
         "magic"},
        {"truncated data", "analyse " + writeBytes("cut.tsr", text.substr(0, headerEnd + 1001)).string(), "cut.tsr"},
        {"unknown sample type", "analyse " + writeBytes("type.tsr", wrongType).string(), "float32!"},
        {"count beyond the data", "analyse " + writeBytes("count.tsr", lyingCount).string(), "count.tsr"},
        {"header cut short", "analyse " + writeBytes("short.tsr", text.substr(0, 60)).string(), "short.tsr"},
        {"bad WFDB header", "analyse " + writeBytes("junk.hea", "junk\n").string(), "junk"},
        {"missing WFDB signal", "analyse " + writeBytes("lone.hea", "lone 1 360 100\nlone.dat 212 200 11 1024 0 0 0 MLII\n").string(),
         "lone.dat"},
        {"lead out of range", "analyse " + mitdb("100.hea") + " --lead 5", "lead 5"},
        {"unknown extension", "analyse " + writeBytes("x.wav", "RIFF").string(), "x.wav"},
        {"unknown option", "analyse " + sample() + " --fast", "--fast"},
    };
    for (const auto& c : cases) {
        const Result r = runCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name << ": " << r.out;
        const std::string firstLine = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(firstLine.find(c.mention), std::string::npos) << c.name << ": " << r.err;
        if (c.name != "unknown option")
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    }
}
