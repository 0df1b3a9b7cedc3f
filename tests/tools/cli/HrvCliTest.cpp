// tessaryn-cli's rhythm output: the hrv command on R peak times, and the rhythm
// record in analyse --json.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "tools/ecgio/WfdbAnnotation.h"

namespace fs = std::filesystem;

namespace {

using clitest::Result;
using clitest::runCli;
using clitest::scratchDir;

QJsonObject parseJson(const Result& r) {
    QJsonParseError err;
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
    return doc.object();
}

std::string writeText(const std::string& name, const std::string& text) {
    const auto p = scratchDir() / name;
    std::ofstream(p, std::ios::binary) << text;
    return "'" + p.string() + "'";
}

std::string nsr001() { return std::string(ECG_OPEN_DIR) + "/nsr2db/nsr001.ecg"; }

double param(const QJsonObject& rhythm, int index) {
    return rhythm["parameters"].toArray()[index].toObject()["value"].toDouble();
}

}  // namespace

// Intervals 800, 850, 780, 900 ms from R times written with a comment, commas and
// several times to a line.
TEST(HrvCli, TextRTimesGiveTheHandComputedFigures) {
    const auto file = writeText("times.txt", "# R peaks, s\n1.0, 1.8\n2.65 3.43\n\n4.33  # last\n");
    const Result r = runCli("hrv " + file + " --json --no-correction");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject o = parseJson(r);
    EXPECT_EQ(o["beats"].toInt(), 5);
    EXPECT_FALSE(o["correction"].toBool());
    const QJsonObject rhythm = o["rhythm"].toObject();
    const auto nn = rhythm["nn_ms"].toArray();
    ASSERT_EQ(nn.size(), 4);
    const std::vector<double> expected{800, 850, 780, 900};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(nn[i].toDouble(), expected[i], 1e-9);
    EXPECT_EQ(param(rhythm, 1), 832);  // mean 832.5, ties to even
    EXPECT_EQ(param(rhythm, 2), 54);
    EXPECT_NEAR(param(rhythm, 3), std::sqrt((50.0 * 50 + 70 * 70 + 120 * 120) / 3), 1e-9);
    EXPECT_EQ(rhythm["parameters"].toArray()[0].toObject()["name"].toString().toStdString(), "ЧСС, уд./мин.");
    const auto conclusions = rhythm["conclusions"].toArray();
    ASSERT_EQ(conclusions.size(), 3);
    EXPECT_EQ(conclusions[0].toObject()["title"].toString().toStdString(), "Частота пульса:");
    EXPECT_EQ(conclusions[0].toObject()["level"].toInt(), 3);
}

TEST(HrvCli, TextSummaryInEnglish) {
    const auto file = writeText("times_en.txt", "1.0\n1.8\n2.65\n3.43\n4.33\n");
    const Result r = runCli("hrv " + file + " --english");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Beats:     5"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("NN, ms"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Pulse: Normal. (Normocardia) [3]"), std::string::npos) << r.out;
}

TEST(HrvCli, TwoBeatsGiveNoResultsButNoError) {
    const Result r = runCli("hrv " + writeText("two.txt", "1.0 1.8\n"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Fewer than three R peaks"), std::string::npos) << r.out;
}

// The 24 h record in 300 s windows from its first beat: every beat lands in one
// window, and each window's mean NN is that of the annotations read directly.
TEST(HrvCli, WindowsOverTheNsr2dbRecord) {
    const Result r = runCli("hrv '" + nsr001() + "' --window 300 --no-correction --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject o = parseJson(r);
    const auto windows = o["windows"].toArray();

    auto ann = ecgio::readWfdbAnnotations(nsr001());
    ASSERT_TRUE(ann.ok()) << ann.error;
    const auto beats = ecgio::beatSamples(*ann.value, 128.0);
    ASSERT_EQ(o["beats"].toInt(), static_cast<int>(beats.size()));
    const double t0 = beats.front() / 128.0;
    EXPECT_EQ(static_cast<int>(windows.size()), static_cast<int>((beats.back() / 128.0 - t0) / 300) + 1);

    long long total = 0;
    std::size_t next = 0;
    for (int k = 0; k < windows.size(); ++k) {
        const QJsonObject w = windows[k].toObject();
        const double start = w["start_s"].toDouble();
        EXPECT_NEAR(start, t0 + 300.0 * k, 1e-6);
        total += w["beats"].toInt();
        // The same beats straight from the annotations.
        std::vector<double> iv;
        const std::size_t first = next;
        while (next < beats.size() && beats[next] / 128.0 < start + 300) ++next;
        for (std::size_t i = first + 1; i < next; ++i) iv.push_back((beats[i] - beats[i - 1]) * 1000.0 / 128);
        ASSERT_EQ(static_cast<std::size_t>(w["beats"].toInt()), next - first) << start;
        const QJsonObject rhythm = w["rhythm"].toObject();
        if (iv.size() < 2) {
            EXPECT_TRUE(rhythm["parameters"].toArray().isEmpty());
            continue;
        }
        double sum = 0;
        for (double v : iv) sum += v;
        EXPECT_EQ(param(rhythm, 1), std::nearbyint(sum / iv.size())) << start;
        EXPECT_FALSE(rhythm["corrected"].toBool());
    }
    EXPECT_EQ(total, static_cast<long long>(beats.size()));
}

TEST(HrvCli, WindowTableHasAHeaderAndOneRowPerWindow) {
    const auto file = writeText("table.txt", "0.5 1.3 2.1 2.9 3.7 4.5 5.3 6.1 6.9 7.7 8.5\n");
    const Result r = runCli("hrv " + file + " --window 4 --english");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 4u) << r.out;  // header, [0.5, 4.5), [4.5, 8.5), [8.5, 12.5)
    EXPECT_EQ(rows[0].rfind("start_s\tend_s\tbeats\tcorrected\tHR, bpm\tNN, ms", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1].rfind("0.500\t4.500\t5\t0\t75.00\t800.00", 0), 0u) << rows[1];
    EXPECT_EQ(rows[3].rfind("8.500\t12.500\t1\t0\t-", 0), 0u) << rows[3];
}

TEST(HrvCli, AnnotationsNeedARate) {
    // Annotations copied away from their header: the rate must be given.
    const auto copy = scratchDir() / "lonely.ecg";
    fs::copy_file(nsr001(), copy, fs::copy_options::overwrite_existing);
    const Result missing = runCli("hrv '" + copy.string() + "'");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("--rate"), std::string::npos) << missing.err;
    const Result given = runCli("hrv '" + copy.string() + "' --rate 128");
    EXPECT_EQ(given.exitCode, 0) << given.err;
    auto afterFileLine = [](const std::string& out) { return out.substr(out.find('\n')); };
    EXPECT_EQ(afterFileLine(given.out), afterFileLine(runCli("hrv '" + nsr001() + "'").out));
}

TEST(HrvCli, BadInputGivesOneErrorLineAndExitCode2) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"hrv /nonexistent/times.txt", "cannot read"},
        {"hrv " + writeText("unsorted.txt", "1.0\n2.0\n1.5\n"), "line 3: R times must increase"},
        {"hrv " + writeText("same.txt", "1.0\n1.0\n"), "line 2: R times must increase"},
        {"hrv " + writeText("word.txt", "1.0\nabc\n"), "line 2: not a time in seconds: abc"},
        {"hrv " + writeText("empty.txt", "# nothing\n"), "no R peaks"},
        {"hrv " + writeText("w0.txt", "1 2 3\n") + " --window 0", "--window: not a positive number"},
        {"hrv " + writeText("opt.txt", "1 2 3\n") + " --fast", "unknown option --fast"},
        {"hrv", "wrong number of files"},
    };
    for (const auto& [args, message] : cases) {
        const Result r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find(message), std::string::npos) << args << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << args;
    }
}

// analyse --json carries the engine's whole rhythm record, built from its R peaks.
TEST(HrvCli, AnalyseJsonCarriesTheRhythmRecord) {
    const Result r = runCli("analyse '" + std::string(SOURCE_DIR) + "/data/mitdb100-3min.tsr' --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject o = parseJson(r);
    const auto peaks = o["r_peaks"].toObject()["engine_index"].toArray();
    const QJsonObject rhythm = o["rhythm"].toObject();
    const auto raw = rhythm["nn_source_ms"].toArray();
    ASSERT_EQ(raw.size(), peaks.size() - 1);
    for (int i = 0; i < raw.size(); ++i)
        EXPECT_NEAR(raw[i].toDouble(), (peaks[i + 1].toInt() - peaks[i].toInt()) * 1000.0 / 512, 1e-9) << i;
    EXPECT_EQ(rhythm["nn_ms"].toArray().size(), raw.size());
    double sum = 0;
    for (const auto& h : rhythm["histogram_percent"].toArray()) sum += h.toDouble();
    EXPECT_NEAR(sum, 100.0, 1e-9);
    const QJsonObject spectrum = rhythm["spectrum"].toObject();
    EXPECT_GT(spectrum["power"].toArray().size(), 1000);
    EXPECT_GT(spectrum["bin_width_hz"].toDouble(), 0);
    EXPECT_EQ(spectrum["frequency_axis"].toArray()[1].toDouble(), 0.4);
    const QJsonObject shares = rhythm["shares_percent"].toObject();
    EXPECT_NEAR(shares["vlf"].toDouble() + shares["lf"].toDouble() + shares["hf"].toDouble(), 100.0, 1e-9);
    const auto params = rhythm["parameters"].toArray();
    ASSERT_EQ(params.size(), 14);
    EXPECT_EQ(params[0].toObject()["name"].toString().toStdString(), "ЧСС, уд./мин.");
    EXPECT_EQ(params[0].toObject()["colour"].toDouble(), 2147483656.0);  // window text, 0x80000008
    EXPECT_EQ(rhythm["conclusions"].toArray().size(), 3);
}

TEST(HrvCli, AnalyseEnglishSwitchesTheEngineTexts) {
    const Result r = runCli("analyse '" + std::string(SOURCE_DIR) + "/data/mitdb100-3min.tsr' --json --english");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject rhythm = parseJson(r)["rhythm"].toObject();
    EXPECT_EQ(rhythm["parameters"].toArray()[0].toObject()["name"].toString().toStdString(), "HR, bpm");
    EXPECT_EQ(rhythm["conclusions"].toArray()[0].toObject()["title"].toString().toStdString(), "Pulse:");
}
