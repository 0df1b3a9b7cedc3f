// tessaryn-cli run as a user runs it: exit codes, output and error lines.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <iomanip>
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

// Drives the built tessaryn-cli through runCli as a separate process and checks its exit code,
// standard output and the error text it leaves in a file. Inputs are the shipped three-minute
// sample, MIT-BIH records under ECG_OPEN_DIR, and files written to the scratch folder: a flat TSR,
// a partner-recorder .ecg built from the sample, and WFDB headers. The peak tests share one helper
// that scores printed peaks against expert annotations with compareBeats. Error tests require exit
// code 2, empty standard output and a single stderr line naming the cause. The language test
// checks text rows, aligned by row(), against values from a JSON run of the same file.
std::string sample() { return std::string(SOURCE_DIR) + "/data/mitdb100-3min.tsr"; }
// Gives paths inside the mitdb folder, for both headers (.hea) and annotation files (.atr).
std::string mitdb(const std::string& rec) { return std::string(ECG_OPEN_DIR) + "/mitdb/" + rec; }

// Opened in binary mode so the header's "\r\n" line ends survive, which the searches for
// "92160\r\n" depend on.
std::vector<char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Short local name for writeScratch, so every generated input lands in the per-process scratch
// folder.
fs::path writeBytes(const std::string& name, const std::string& bytes) { return clitest::writeScratch(name, bytes); }

// A parse error is only an EXPECT failure, so the test goes on; an invalid document then yields an
// empty object and later lookups see defaults.
QJsonObject parseJson(const Result& r) {
    QJsonParseError err;
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
    return doc.object();
}

// Formats a number the way the summary is checked, for example fixed(84.4, 0) gives "84" and
// fixed(0.05, 2) gives "0.05".
std::string fixed(double v, int decimals) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(decimals) << v;
    return s.str();
}

// A result line: the label, then the value in the column after the longest label.
std::string row(const std::string& label, const std::string& value) {
    // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so Cyrillic labels align
    // by characters: "QRS, мс" is 9 bytes but 7 characters, padded with 24 spaces. The newlines on
    // both sides make a match cover a whole line, not the prefix of a longer label.
    std::size_t chars = 0;
    for (unsigned char c : label) chars += (c & 0xC0) != 0x80;
    return "\n  " + label + std::string(31 - chars, ' ') + value + "\n";
}

// 4 s of zero signal at 512 Hz, its start written with "." between hour, minute
// and second as in locales with that time separator.
fs::path flatRecording() {
    // A period of 0.001953125 s is 1/512 s, so 2048 samples give 4.0 s at 512 Hz.
    return writeBytes("flat.tsr", clitest::tsrBytes("05.03.2009 14.07.33", "0.001953125", std::vector<short>(2048, 0)));
}

// The shipped recording as the partner recorder would hold it: every second sample
// (256 Hz), 10-bit values of 5/1024 mV packed four to five bytes, patient 12345.
fs::path partnerRecording() {
    // The sample count line "92160\r\n" is 7 bytes; data points at the first little-endian 16-bit
    // sample.
    const auto tsr = readBytes(sample());
    const std::string text(tsr.begin(), tsr.end());
    const auto data = text.find("92160\r\n") + 7;  // smallint samples of 0.001 mV
    // A 32-byte header, zero except the bytes set below.
    std::string out(32, '\0');
    out[0] = 'M';
    out[1] = 'V';
    out[6] = 0x01;   // 01.01.2000 00:00
    out[7] = 0x01;
    out[13] = 32;    // header length
    out[15] = 0x02;  // format 2, gain 1
    out[16] = 0x39;  // patient 12345
    out[17] = 0x30;
    out[19] = 10;
    out[20] = 1;
    unsigned char group[5] = {};
    // Takes every second source sample: i-th output sample reads the 2-byte value at data + 4*i,
    // giving 46080 samples at 256 Hz.
    for (std::size_t i = 0; i < 92160 / 2; ++i) {
        const std::size_t at = data + 4 * i;
        const auto v = static_cast<short>(static_cast<unsigned char>(text[at]) | (static_cast<unsigned char>(text[at + 1]) << 8));
        // Microvolts times 0.001 are millivolts, divided by 5/1024 mV give units, clamped to
        // signed 10 bits and offset to 0..1023. Example: 1000 µV is 1 mV, 204.8 units, rounded to
        // 205, stored as 717.
        const long units = std::clamp(std::lround(v * 0.001 / 0.0048828125), -512L, 511L) + 512;
        const std::size_t k = i % 4;
        // The low byte goes in slot k; the two high bits go into byte 4 at bits 7-6 for k=0 down
        // to 1-0 for k=3. Example: 717 is 0x2CD, so slot 1 gets 0xCD and byte 4 gets 2 << 4 =
        // 0x20.
        group[k] = static_cast<unsigned char>(units & 0xFF);
        group[4] = static_cast<unsigned char>(group[4] | ((units >> 8) << (6 - 2 * k)));
        // Every fourth sample flushes the five-byte group and clears it for the next OR; 46080 is
        // a multiple of 4, so no partial group is left.
        if (k == 3) {
            out.append(reinterpret_cast<const char*>(group), 5);
            std::fill(std::begin(group), std::end(group), 0);
        }
    }
    return writeBytes("100-partner.ecg", out);
}

}  // namespace

TEST(Cli, SummaryOfTheShippedRecording) {
    const Result r = runCli("analyse '" + sample() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Samples:         92160 at 512.0 Hz (180.0 s)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Reference cycle: found"), std::string::npos) << r.out;
    // Only the leading "7" is matched, so any rate from 70 to 79 passes.
    EXPECT_NE(r.out.find("Mean heart rate: 7"), std::string::npos) << r.out;  // record 100 runs at about 75/min
}

namespace {

// Peaks printed by `analyse --peaks` against the expert beats of the first 3 minutes of
// record 100 (360 Hz, scaled to 512 Hz), scored from 5 s on: the detector learns its
// threshold over the first 4 s. Returns the peaks and the expert beats.
std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>> ExpectPeaksOnRecord100Beats(const Result& r) {
    // Standard output of --peaks is read as whitespace-separated integers; reading stops at the
    // first token that is not a number.
    std::vector<std::int64_t> peaks;
    std::istringstream in(r.out);
    for (long long v; in >> v;) peaks.push_back(v);
    auto atr = ecgio::readWfdbAnnotations(mitdb("100.atr"));
    EXPECT_TRUE(atr.ok()) << atr.error;
    std::vector<std::int64_t> beats;
    // Empty beats let the caller's loops run without indexing anything.
    if (!atr.ok()) return {peaks, beats};
    // Beats before 180 s at 360 Hz are moved to the 512 Hz grid, for example sample 360 becomes
    // 512.
    for (auto s : ecgio::beatSamples(*atr.value, 360.0))
        if (s < 180 * 360) beats.push_back(std::llround(s * 512.0 / 360.0));
    // The last argument is in samples: 175 s at 512 Hz.
    const auto score = ecgio::compareBeats(beats, peaks, 512.0, 0.15, 5.0, 175 * 512);
    EXPECT_EQ(score.falsePositives, 0);
    EXPECT_EQ(score.falseNegatives, 0);
    return {peaks, beats};
}

}  // namespace

// The shipped sample is the first 3 minutes of record 100: its peaks, reported at the
// file's own rate and time, must fall on the expert's beats (360 Hz, scaled to 512 Hz).
TEST(Cli, PeaksLineUpWithTheExpertBeatsOfTheSourceRecord) {
    const Result r = runCli("analyse '" + sample() + "' --peaks");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto [peaks, beats] = ExpectPeaksOnRecord100Beats(r);
    // And to within a few samples, not just within the 150 ms window.
    for (auto p : peaks) {
        // 8 samples at 512 Hz is about 15.6 ms, far tighter than the 150 ms scoring window.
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
    // Cycle k ends at the R of peak k+1, as the check on cycle 5 shows, hence one fewer cycle than
    // peaks.
    EXPECT_EQ(cycles.size(), engineIdx.size() - 1);
    const int delay = o["engine_delay_samples"].toInt();
    EXPECT_EQ(delay, 458);
    // The file and the engine share 512 Hz, so the only difference between the two indices is the
    // 458-sample delay.
    EXPECT_EQ(fileIdx[3].toInt(), engineIdx[3].toInt() - delay);  // same rate: only the delay
    EXPECT_TRUE(o["reference_found"].toBool());
    // Accepted plus discarded cycles number one fewer than the cycles listed.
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
    // The 60 s cut starts 10 s into record 102; its converted length of 30720 samples is 60 s at
    // 512 Hz.
    const Result c = runCli("convert '" + mitdb("102.hea") + "' '" + out.string() + "' --start 10 --seconds 60");
    ASSERT_EQ(c.exitCode, 0) << c.err;
    const Result a = runCli("analyse '" + out.string() + "'");
    ASSERT_EQ(a.exitCode, 0) << a.err;
    EXPECT_NE(a.out.find("Samples:         30720 at 512.0 Hz (60.0 s)"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("Reference cycle: found"), std::string::npos) << a.out;
}

// 256 Hz partner files are analysed at 512 Hz on the timeline of their source.
TEST(Cli, PartnerRecorderFileAnalysesLikeItsSource) {
    // Builds the .ecg from the shipped sample each time, so the test needs no stored partner file.
    const std::string ecg = "'" + partnerRecording().string() + "'";
    const Result summary = runCli("analyse " + ecg);
    ASSERT_EQ(summary.exitCode, 0) << summary.err;
    EXPECT_NE(summary.out.find("(partner recorder file, patient 12345)"), std::string::npos) << summary.out;
    // 46080 samples at 256 Hz come back as 92159, one fewer than twice as many, still 180.0 s at
    // 512 Hz.
    EXPECT_NE(summary.out.find("Samples:         92159 at 512.0 Hz (180.0 s)"), std::string::npos) << summary.out;
    EXPECT_NE(summary.out.find("Reference cycle: found"), std::string::npos) << summary.out;

    const Result r = runCli("analyse " + ecg + " --peaks");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Scoring against the same expert beats shows the halved file keeps the source's sample
    // timeline.
    ExpectPeaksOnRecord100Beats(r);
}

TEST(Cli, WfdbRecordsAtTheirOwnRateAndOtherLeads) {
    // --native-rate keeps record 105 at 360 Hz, and --lead 1 selects its second signal.
    const Result native = runCli("analyse '" + mitdb("105.hea") + "' --native-rate --lead 1");
    ASSERT_EQ(native.exitCode, 0) << native.err;
    EXPECT_NE(native.out.find("at 360.0 Hz (1805.6 s)"), std::string::npos) << native.out;
    EXPECT_NE(native.out.find("lead 1 (V1)"), std::string::npos) << native.out;
}

TEST(Cli, BadInputGivesOneErrorLineAndExitCode2) {
    const auto good = readBytes(sample());
    const std::string text(good.begin(), good.end());
    // Byte offset of the first sample, used to cut the data short after the header.
    const auto headerEnd = text.find("92160\r\n") + 7;
    std::string wrongType = text;
    // "float32!" has the same 8 characters as "smallint", so no other offset in the file moves.
    wrongType.replace(wrongType.find("smallint"), 8, "float32!");
    std::string lyingCount = text;
    // Only the five digits are replaced, leaving "\r\n", so the header claims more samples than
    // the data holds.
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
        {"damaged partner file", "analyse " + writeBytes("bad.ecg", "MX" + std::string(40, '\0')).string(),
         "bad.ecg: not a partner recorder file (bad magic) [2]"},
        {"partner file of one lead", "analyse " + partnerRecording().string() + " --lead 1", "--lead must be 0"},
        {"unknown extension", "analyse " + writeBytes("x.wav", "RIFF").string(), "x.wav"},
        {"unknown option", "analyse " + sample() + " --fast", "--fast"},
    };
    for (const auto& c : cases) {
        const Result r = runCli(c.args);
        // Every bad input must fail with exit code 2 and print nothing on standard output.
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name << ": " << r.out;
        // The cause must be named on the first stderr line, whatever follows it.
        const std::string firstLine = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(firstLine.find(c.mention), std::string::npos) << c.name << ": " << r.err;
        // The unknown-option case is exempt from the one-line count; all others must write exactly
        // one line.
        if (c.name != "unknown option") {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        }
    }
}

// The summary carries what the engine computed for the averaged cycle and the
// rhythm, and its three conclusions, in the chosen language, one value column.
TEST(Cli, SummaryShowsTheEngineResultsInTheChosenLanguage) {
    // The English JSON run provides the reference values that both the Russian and the English
    // summaries must print.
    const Result json = runCli("analyse '" + sample() + "' --json --english");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const QJsonObject o = parseJson(json);
    const QJsonObject add = o["additional_parameters"].toObject();
    const QJsonArray params = o["rhythm"].toObject()["parameters"].toArray();
    // Seconds are turned into whole milliseconds, e.g. 0.0875 s gives "88".
    const auto ms = [&](const char* key) { return fixed(add[key].toDouble() * 1000.0, 0); };
    const auto param = [&](int index, int decimals) { return fixed(params[index].toObject()["value"].toDouble(), decimals); };
    // Both tables expect a positive T wave, so the run must report t_kind 0.
    ASSERT_EQ(o["averaged_cycle"].toObject()["t_kind"].toInt(), 0);
    // Parameter 13 is the LF/HF row; the test assumes it is present on this record.
    ASSERT_GT(params[13].toObject()["value"].toDouble(), 0);  // LF/HF present on this record

    const struct {
        const char* flag;
        std::vector<std::pair<std::string, std::string>> rows;
        const char* conclusionsHeading;
    } languages[] = {
        {"",
         {{"PQ, мс", ms("pq_interval_s")}, {"QRS, мс", ms("qrs_s")}, {"QT, мс", ms("qt_interval_s")},
          {"QTc, мс", ms("qt_corrected")}, {"Смещение ST, мВ", fixed(add["st_offset_mv"].toDouble(), 2)},
          {"Зубец T", "положительный"}, {"SDNN, мс.", param(2, 0)}, {"RMSSD, мс.", param(3, 1)},
          {"LF/HF", param(13, 2)}},
         "Заключения:"},
        {" --english",
         {{"PQ, ms", ms("pq_interval_s")}, {"QRS, ms", ms("qrs_s")}, {"QT, ms", ms("qt_interval_s")},
          {"QTc, ms", ms("qt_corrected")}, {"ST offset, mV", fixed(add["st_offset_mv"].toDouble(), 2)},
          {"T wave", "positive"}, {"SDNN, ms", param(2, 0)}, {"RMSSD, ms", param(3, 1)},
          {"LF/HF", param(13, 2)}},
         "Conclusions:"},
    };
    for (const auto& lang : languages) {
        // Runs the summary of each language without --json, then a JSON run in the same language
        // for its conclusions.
        const Result r = runCli("analyse '" + sample() + "'" + lang.flag);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const auto& [label, value] : lang.rows)
            EXPECT_NE(r.out.find(row(label, value)), std::string::npos) << lang.flag << " " << label << "\n" << r.out;
        const Result rhythm = runCli("analyse '" + sample() + "' --json" + lang.flag);
        const auto conclusions = parseJson(rhythm)["rhythm"].toObject()["conclusions"].toArray();
        ASSERT_EQ(conclusions.size(), 3);
        // Searching after the heading keeps conclusion rows from matching the same text elsewhere
        // in the output.
        const std::size_t heading = r.out.find(std::string("\n") + lang.conclusionsHeading);
        ASSERT_NE(heading, std::string::npos) << r.out;
        for (const auto& c : conclusions) {
            const QJsonObject d = c.toObject();
            std::string text;
            // A conclusion's lines are joined by single spaces and followed by its level in
            // brackets, the form the summary row must show.
            for (const auto& l : d["lines"].toArray()) text += (text.empty() ? "" : " ") + l.toString().toStdString();
            text += " [" + std::to_string(d["level"].toInt()) + "]";
            EXPECT_NE(r.out.find(row(d["title"].toString().toStdString(), text), heading), std::string::npos)
                << lang.flag << "\n" << r.out;
        }
    }
}

// What the engine did not compute is shown as absent, never as a number: on a flat
// line it finds no R peak and computes nothing.
TEST(Cli, SummaryShowsAbsentValuesAsAbsent) {
    // The same nine labels the English summary checks in the previous test.
    const char* cycleAndRhythm[] = {"PQ, ms", "QRS, ms", "QT, ms", "QTc, ms", "ST offset, mV", "T wave",
                                    "SDNN, ms", "RMSSD, ms", "LF/HF"};
    const Result flat = runCli("analyse '" + flatRecording().string() + "' --english");
    ASSERT_EQ(flat.exitCode, 0) << flat.err;
    for (const char* label : cycleAndRhythm) EXPECT_NE(flat.out.find(row(label, "n/a")), std::string::npos) << label << "\n" << flat.out;
    // With no conclusions the block is a single "n/a" line under its heading.
    EXPECT_NE(flat.out.find("Conclusions:\n  n/a\n"), std::string::npos) << flat.out;
    const Result russian = runCli("analyse '" + flatRecording().string() + "'");
    // The Russian summary uses its own word for an absent value.
    EXPECT_NE(russian.out.find(row("QT, мс", "нет данных")), std::string::npos) << russian.out;
    EXPECT_NE(russian.out.find("Заключения:\n  нет данных\n"), std::string::npos) << russian.out;
}

TEST(Cli, TsrWithDotsBetweenHourMinuteAndSecondOpens) {
    const Result r = runCli("analyse '" + flatRecording().string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Opening the flat file shows the dotted time "14.07.33" is accepted; 2048 samples at 512 Hz
    // are 4.0 s.
    EXPECT_NE(r.out.find("Samples:         2048 at 512.0 Hz (4.0 s)"), std::string::npos) << r.out;
}

// Rates no ECG file holds are refused by the readers before anything is sized by
// them (the resampler, the engine at the file's own rate).
TEST(Cli, SampleRatesOutsideTheEcgRangeAreRefused) {
    // 600 zero samples; only the declared rate differs between cases.
    const std::vector<short> samples(600, 0);
    // The TSR field is a period in seconds: "3" means one third of a hertz, "1e9" far less, and
    // "4.9e-324" or "1e-308" an enormous rate, all outside 50-20000 Hz.
    const auto tsr = [&](const std::string& name, const std::string& period) {
        return "'" + writeBytes(name, clitest::tsrBytes("05.03.2009 14:07:33", period, samples)).string() + "'";
    };
    const auto wfdb = [&](const std::string& name, const std::string& rate) {
        // 1200 zero bytes are 600 16-bit samples, matching the count in the header line.
        writeBytes(name + ".dat", std::string(1200, '\0'));
        return "'" + writeBytes(name + ".hea", name + " 1 " + rate + " 600\n" + name + ".dat 16 200 16 0 0 0 0 II\n").string() + "'";
    };
    const std::string cases[] = {
        "analyse " + tsr("p1e9.tsr", "1e9"),
        "analyse " + tsr("psub.tsr", "4.9e-324"),
        "analyse " + tsr("p1e-308.tsr", "1e-308"),
        "analyse " + tsr("p1e-308n.tsr", "1e-308") + " --native-rate",
        "analyse " + tsr("p1e-6n.tsr", "1e-6") + " --native-rate",
        "analyse " + tsr("p3.tsr", "3"),
        "analyse " + wfdb("r1e-6", "0.000001"),
        "analyse " + wfdb("r1e6", "1000000") + " --native-rate",
        "convert " + tsr("p3c.tsr", "3") + " '" + (scratchDir() / "out.tsr").string() + "'",
    };
    for (const auto& args : cases) {
        const Result r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << args << ": " << r.out;
        // The error names the accepted range, so the user sees which rates are allowed.
        EXPECT_NE(r.err.find("50-20000 Hz"), std::string::npos) << args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    }
}

// A header may name any signal file; only regular files beside it are read, so a
// device is not read for ever and a folder is not opened as a file.
TEST(Cli, WfdbSignalFilesMustBeRegularFilesBesideTheHeader) {
    // A device, a folder and a path that leaves the header's folder; each must be refused by name
    // before any read.
    for (const std::string name : {"/dev/zero", ".", "../flat.tsr"}) {
        // Writing the header into the "named" subfolder gives "../flat.tsr" a target outside the
        // header's own folder.
        const auto header = writeBytes("named/r.hea", "r 1 360\n" + name + " 16 200 16 0 0 0 0 II\n");
        const Result r = runCli("analyse '" + header.string() + "'");
        EXPECT_EQ(r.exitCode, 2) << name << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << name;
        // The message is the same for all three names, whatever kind of path each one is.
        EXPECT_NE(r.err.find("is not a file name in the header's folder"), std::string::npos) << name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name << ": " << r.err;
    }
}
