// tessaryn-cli's rhythm output: the hrv command on R peak times, and the rhythm
// record in analyse --json.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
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

// WFDB annotation words, little-endian: a 6-bit code over a 10-bit field.
void putWord(std::string& out, int code, int field) {
    const int word = (code << 10) | (field & 0x3FF);
    out += static_cast<char>(word & 0xFF);
    out += static_cast<char>(word >> 8);
}

// Normal beats `gaps` samples apart (each at most 1023), then the end mark.
std::string beatAnnotations(const std::vector<int>& gaps) {
    std::string out;
    for (int g : gaps) putWord(out, 1, g);
    putWord(out, 0, 0);
    return out;
}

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

namespace {

// Beats at 100 and 400 samples, then one beat a time skip of 2^31 - 1 samples later.
std::string skipAnnotations() {
    std::string out;
    putWord(out, 1, 100);
    putWord(out, 1, 300);
    putWord(out, 59, 0);
    putWord(out, 0x1F, 0x3FF);  // high 16 bits of 0x7FFFFFFF
    putWord(out, 0x3F, 0x3FF);  // low 16 bits
    putWord(out, 1, 0);
    putWord(out, 0, 0);
    return out;
}

// Bytes from a fixed linear congruential sequence: a file that is no annotation file.
std::string noiseBytes() {
    std::string out;
    std::uint32_t x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1664525u + 1013904223u;
        out += static_cast<char>(x >> 24);
    }
    return out;
}

}  // namespace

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
        // Bounds on what the input and the options may ask for.
        {"hrv " + writeText("tiny.txt", "1 2 3\n") + " --window 1e-9", "--window: at least 1 s"},
        {"hrv " + writeText("far.txt", "1 2 3 1e9\n"), "more than the 7 days"},
        {"hrv " + writeText("skip.atr", skipAnnotations()) + " --rate 360", "more than the 7 days"},
        {"hrv " + writeText("rate.atr", beatAnnotations({100, 300, 300})) + " --rate 0.000001",
         "--rate 1e-06 Hz is outside 50-20000 Hz"},
        {"hrv " + writeText("noise.atr", noiseBytes()) + " --rate 360", "not a WFDB annotation file"},
        {"hrv " + writeText("cut.atr", beatAnnotations({100, 300, 300}).substr(0, 6)) + " --rate 360",
         "not a WFDB annotation file: no end mark"},
        // WFDB records by name.
        {"hrv '" + (scratchDir() / "bare").string() + "'", "tried atr, ecg, qrs"},
        {"hrv " + writeText("times2.txt", "1 2 3\n") + " --annotator atr", "--annotator needs a WFDB record"},
    };
    writeText("bare.hea", "bare 0 250\n");
    for (const auto& [args, message] : cases) {
        const Result r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find(message), std::string::npos) << args << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << args;
        // A command of the wrong shape also shows the usage; every other error is one line.
        if (message.rfind("unknown option", 0) != 0 && message.rfind("wrong number", 0) != 0)
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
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

// Intervals are taken at the input's resolution before they are classed and
// compared: 0.8 s from text is 800 ms, not 799.9999999999998, and lands in the
// 800 ms class; two intervals 50 ms apart do not count for pNN50.
TEST(HrvCli, IntervalsAtTheResolutionOfTheInput) {
    const struct {
        std::string args;
        std::vector<std::pair<int, double>> expected;  // index in the parameter list, value
    } cases[] = {
        {writeText("edge.txt", "0 0.8 1.6 2.4\n"), {{8, 100.0}, {10, 0.0}}},  // AMo %; stress index
        {writeText("pnn.txt", "0.02 0.82 1.67 2.47\n"), {{4, 0.0}}},           // 800, 850, 800 ms: pNN50
        // 516, 566, 516 ms as 258, 283, 258 samples at 500 Hz.
        {writeText("pnn.atr", beatAnnotations({1, 258, 283, 258})) + " --rate 500", {{4, 0.0}}},
    };
    for (const auto& c : cases) {
        const Result r = runCli("hrv " + c.args + " --json --no-correction");
        ASSERT_EQ(r.exitCode, 0) << c.args << ": " << r.err;
        const QJsonObject rhythm = parseJson(r)["rhythm"].toObject();
        for (const auto& [index, value] : c.expected) EXPECT_EQ(param(rhythm, index), value) << c.args << " #" << index;
    }
}

// A WFDB record by its header or its name: the first of atr, ecg, qrs beside it,
// or the annotator asked for, at the header's rate.
TEST(HrvCli, WfdbRecordsByHeaderOrName) {
    const auto dir = scratchDir() / "record";
    fs::create_directories(dir);
    std::ofstream(dir / "rec.hea") << "rec 0 250\n";
    std::ofstream(dir / "rec.atr", std::ios::binary) << beatAnnotations({250, 200, 200, 200});
    std::ofstream(dir / "rec.qrs", std::ios::binary) << beatAnnotations({250, 250, 250});
    const std::string rec = (dir / "rec").string();
    const struct {
        std::string args;
        int beats;
        double meanNNms;
        std::string source;
    } cases[] = {
        {"'" + rec + ".hea'", 4, 800.0, "WFDB record rec, annotator atr, at 250 Hz"},
        {"'" + rec + "'", 4, 800.0, "WFDB record rec, annotator atr, at 250 Hz"},
        {"'" + rec + "' --annotator qrs", 3, 1000.0, "WFDB record rec, annotator qrs, at 250 Hz"},
    };
    for (const auto& c : cases) {
        const Result r = runCli("hrv " + c.args + " --json --no-correction");
        ASSERT_EQ(r.exitCode, 0) << c.args << ": " << r.err;
        const QJsonObject o = parseJson(r);
        EXPECT_EQ(o["beats"].toInt(), c.beats) << c.args;
        EXPECT_EQ(o["source"].toString().toStdString(), c.source) << c.args;
        EXPECT_EQ(param(o["rhythm"].toObject(), 1), c.meanNNms) << c.args;
    }
    // The reference record named as such reads its "ecg" annotator.
    const std::string nsr = std::string(ECG_OPEN_DIR) + "/nsr2db/nsr001";
    auto afterFileLine = [](const std::string& out) { return out.substr(out.find('\n')); };
    const Result byHeader = runCli("hrv '" + nsr + ".hea' --english");
    ASSERT_EQ(byHeader.exitCode, 0) << byHeader.err;
    EXPECT_EQ(afterFileLine(byHeader.out), afterFileLine(runCli("hrv '" + nsr001() + "' --english").out));
}

// Balance figures the engine marks as not meaningful (a rhythm without any
// variability) are printed as absent, shares included.
TEST(HrvCli, AbsentBalanceIsNotPrintedAsANumber) {
    const auto file = writeText("rigid.txt", "0 0.8 1.6 2.4 3.2 4.0 4.8 5.6 6.4 7.2 8.0 8.8 9.6 10.4 11.2 12.0\n");
    for (const auto& [flag, absent] : {std::pair{"", "нет данных"}, std::pair{" --english", "n/a"}}) {
        const Result r = runCli("hrv " + file + flag);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("  LF/HF" + std::string(19, ' ') + absent + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string(absent) + " / " + absent + " / " + absent + "\n"), std::string::npos) << r.out;
    }
}
