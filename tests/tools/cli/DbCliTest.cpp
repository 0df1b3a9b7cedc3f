// tessaryn-cli db run as a user runs it: a database built from the shipped recording,
// read back through list, show and export, compacted, and refused bad input.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "analysis/core/files/TsrFile.h"

namespace fs = std::filesystem;

namespace {

using clitest::Result;
using clitest::runCli;

// The suite's patient: three Cyrillic words, split into last, first and second name. The
// apostrophe forces double quotes around the name on the command line at the save below.
const std::string kPatient = "О'Коннор Иван Петрович";

// SOURCE_DIR comes from the build; the recording holds 180 s at 0.001953125 s per sample, as the
// list test checks.
std::string sample() { return std::string(SOURCE_DIR) + "/data/mitdb100-3min.tsr"; }
// Wraps a path in single quotes so that a path with spaces stays one argument in the command
// string, the same way 'A B' keeps a two-word --patient value together.
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// The whole file as bytes, compared before and after each failing call to show the call wrote
// nothing.
std::vector<char> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Uses EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT. On a
// parse error the failure is recorded and an empty object comes back, so later lookups give null
// values and their checks fail instead of crashing.
QJsonObject parseJson(const Result& r) {
    QJsonParseError err;
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString() << '\n' << r.out;
    return doc.object();
}

// The line of `text` that starts with `label`, or "" when there is none.
std::string line(const std::string& text, const std::string& label) {
    // The label may appear anywhere, not only at the start of a line; the result runs to the next
    // newline, or to the end of the text when there is none.
    const auto at = text.find(label);
    if (at == std::string::npos) return {};
    return text.substr(at, text.find('\n', at) - at);
}

// A fresh folder for one test's database.
fs::path freshDir(const std::string& name) {
    const auto dir = clitest::scratchDir() / name;
    // Removing leftovers of an earlier run matters: db create refuses a file that already exists,
    // so a stale base.db would make the setup fail.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Four seconds of flat signal: enough to store, quick to analyse.
fs::path flatRecording() {
    // 2048 zero samples at 0.001953125 s (1/512 s) each last 2048 / 512 = 4 s.
    return clitest::writeScratch("flat.tsr", clitest::tsrBytes("05.03.2009 14:07:33", "0.001953125", std::vector<short>(2048, 0)));
}

}  // namespace

// One database for the whole suite: the shipped recording saved twice for one patient.
class DbCli : public ::testing::Test {
protected:
    // Runs once before the first DbCli test. Every test then reads db_, first_ and second_, so any
    // test that would change the database works on a copy.
    static void SetUpTestSuite() {
        db_ = freshDir("suite") / "base.db";
        const Result created = runCli("db create " + q(db_));
        ASSERT_EQ(created.exitCode, 0) << created.err;
        // The first save fills first_ and the second fills second_; each id is the first line of
        // save's output.
        for (std::string* id : {&first_, &second_}) {
            const Result saved = runCli("db save " + q(db_) + " " + q(sample()) + " --patient \"" + kPatient + "\"");
            // ASSERT here returns from SetUpTestSuite, so after a failed save the ids stay empty
            // and the tests that use them fail.
            ASSERT_EQ(saved.exitCode, 0) << saved.err;
            *id = saved.out.substr(0, saved.out.find('\n'));
        }
    }
    // static inline members need no out-of-class definition and outlive each fixture object, which
    // gtest builds anew for every test.
    static inline fs::path db_;
    static inline std::string first_, second_;
};

TEST_F(DbCli, TwoSavesForOnePatientListAsOnePatientWithTwoMeasurements) {
    // Two saves of the same file for the same patient must still give two distinct measurements.
    ASSERT_NE(first_, second_);
    const QJsonArray patients = parseJson(runCli("db list " + q(db_) + " --json"))["patients"].toArray();
    ASSERT_EQ(patients.size(), 1);
    const QJsonObject p = patients[0].toObject();
    EXPECT_EQ(p["last_name"].toString().toStdString(), "О'Коннор");
    EXPECT_EQ(p["first_name"].toString().toStdString(), "Иван");
    EXPECT_EQ(p["second_name"].toString().toStdString(), "Петрович");
    // No --birth was given, so the birth date is JSON null, not an empty string.
    EXPECT_TRUE(p["birth_date"].isNull());
    const QJsonArray ms = p["measurements"].toArray();
    ASSERT_EQ(ms.size(), 2);
    // Measurements come back in the order they were saved; ids are compared as text because save
    // printed them as text.
    EXPECT_EQ(std::to_string(ms[0].toObject()["id"].toInt()), first_);
    EXPECT_EQ(std::to_string(ms[1].toObject()["id"].toInt()), second_);
    for (const auto& m : ms) {
        EXPECT_EQ(m.toObject()["start"].toString(), "2000-01-01T00:00:00");  // from the file's header
        // 0.001953125 is exact in binary, so exact equality holds; 180 s is the recording's
        // length.
        EXPECT_EQ(m.toObject()["sample_period_s"].toDouble(), 0.001953125);
        EXPECT_EQ(m.toObject()["duration_s"].toDouble(), 180.0);
    }

    const Result text = runCli("db list " + q(db_));
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find(kPatient), std::string::npos) << text.out;
    // The text list shows each measurement indented by two spaces: its id, its start as dd.mm.yyyy
    // hh:mm:ss, and its duration with one decimal.
    EXPECT_NE(text.out.find("  " + second_ + "  01.01.2000 00:00:00  180.0 s"), std::string::npos) << text.out;
}

// db show must print the same summary lines as analyse does for the file the measurement came
// from, which holds only if the samples and their period were stored unchanged.
TEST_F(DbCli, ShowAnalysesTheStoredSignalAsAnalyseDoesTheFile) {
    const Result file = runCli("analyse " + q(sample()));
    const Result shown = runCli("db show " + q(db_) + " " + second_);
    ASSERT_EQ(file.exitCode, 0) << file.err;
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    for (const char* label : {"Samples:", "R peaks:", "Cycles:", "Reference cycle:", "Mean heart rate:"}) {
        // Guards against a pass that proves nothing: if a label were missing from both outputs,
        // the equality below would compare two empty strings.
        EXPECT_FALSE(line(file.out, label).empty()) << label;
        EXPECT_EQ(line(shown.out, label), line(file.out, label)) << shown.out;
    }
    EXPECT_NE(shown.out.find("Patient:         " + kPatient), std::string::npos) << shown.out;

    const QJsonObject peaks = parseJson(runCli("analyse " + q(sample()) + " --json"))["r_peaks"].toObject();
    const QJsonObject json = parseJson(runCli("db show " + q(db_) + " " + first_ + " --json"));
    EXPECT_EQ(json["patient"].toObject()["last_name"].toString().toStdString(), "О'Коннор");
    // The stored measurement's R peaks in show --json must equal analyse --json's engine_index
    // array, element for element.
    EXPECT_EQ(json["analysis"].toObject()["r_peak_positions"].toArray(), peaks["engine_index"].toArray());
}

TEST_F(DbCli, ExportWritesTheSamplesThatWereSaved) {
    const fs::path out = freshDir("export") / "back.tsr";
    const Result r = runCli("db export " + q(db_) + " " + first_ + " " + q(out));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto original = tessaryn::readTsrFile(sample());
    const auto exported = tessaryn::readTsrFile(out);
    ASSERT_TRUE(original.ok());
    ASSERT_TRUE(exported.ok()) << exported.message;
    EXPECT_EQ(exported.value->samplesMv, original.value->samplesMv);
    EXPECT_EQ(exported.value->header.samplePeriodSec, original.value->header.samplePeriodSec);
    // The start year 2000 comes from the file header, as in the list test, and survives the round
    // trip.
    EXPECT_EQ(exported.value->header.start.year, 2000);
}

TEST_F(DbCli, CompactKeepsEveryMeasurement) {
    // Compacts a copy so the suite's shared database stays as the other tests expect it.
    const fs::path copy = freshDir("compact") / "copy.db";
    fs::copy_file(db_, copy);
    const Result before = runCli("db list " + q(copy) + " --json");
    const Result compacted = runCli("db compact " + q(copy) + " --english");
    ASSERT_EQ(compacted.exitCode, 0) << compacted.err;
    // With --english the message is in English; without it, below, the same message comes in
    // Russian.
    EXPECT_EQ(compacted.out, "Database \"" + copy.string() + "\" is successfully optimized.\n");
    // Byte-equal JSON before and after shows that compaction lost or reordered nothing.
    EXPECT_EQ(runCli("db list " + q(copy) + " --json").out, before.out);
    EXPECT_EQ(parseJson(before)["patients"].toArray()[0].toObject()["measurements"].toArray().size(), 2);
    EXPECT_EQ(runCli("db compact " + q(copy)).out, "База данных \"" + copy.string() + "\" успешно оптимизирована.\n");
}

// The same names with another birth date are another patient; without a birth date
// the names alone find the first one.
TEST(DbCliPatients, BirthDateTellsNamesakesApart) {
    // Three saves of one flat recording under the same two names: born 1970-01-02, born
    // 1980-05-06, and with no birth date. The third joins the first patient rather than creating a
    // new one.
    const fs::path db = freshDir("namesakes") / "base.db";
    ASSERT_EQ(runCli("db create " + q(db)).exitCode, 0);
    const std::string save = "db save " + q(db) + " " + q(flatRecording()) + " --patient 'Петров Пётр'";
    for (const char* birth : {" --birth 1970-01-02", " --birth 1980-05-06", ""})
        ASSERT_EQ(runCli(save + birth).exitCode, 0) << birth;
    const QJsonArray patients = parseJson(runCli("db list " + q(db) + " --json"))["patients"].toArray();
    ASSERT_EQ(patients.size(), 2);
    const QJsonObject first = patients[0].toObject(), second = patients[1].toObject();
    EXPECT_EQ(first["birth_date"].toString(), "1970-01-02");
    EXPECT_EQ(first["measurements"].toArray().size(), 2);
    EXPECT_EQ(second["birth_date"].toString(), "1980-05-06");
    EXPECT_EQ(second["measurements"].toArray().size(), 1);
    // With two words on --patient the second name is an empty string, not null as a missing birth
    // date is.
    EXPECT_EQ(first["second_name"].toString(), "");
}

// Each bad call must exit with its code, print nothing to standard output and exactly one line to
// standard error that names the offending input. It must also leave the database, the text file
// and the output paths as they were.
TEST(DbCliErrors, BadInputIsOneLineAnExitCodeAndNothingWritten) {
    const fs::path dir = freshDir("errors");
    const fs::path db = dir / "base.db";
    ASSERT_EQ(runCli("db create " + q(db)).exitCode, 0);
    const std::string saveTo = "db save " + q(db) + " " + q(sample());
    const Result saved = runCli(saveTo + " --patient 'Тест Тест'");
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    // A real id, so that in the last case only the missing folder can be at fault; exporting there
    // is the one case that exits 1 instead of 2.
    const std::string id = saved.out.substr(0, saved.out.find('\n'));
    const fs::path text = clitest::writeScratch("errors/notes.txt", "not a database\n");
    const fs::path out = dir / "out.tsr";
    struct Case {
        std::string name, args;
        int exitCode;
        std::string mention;  // in the error line
    } cases[] = {
        {"missing database", "db list " + q(dir / "none.db"), 2, "none.db"},
        {"save into a missing database", "db save " + q(dir / "none.db") + " " + q(sample()) + " --patient 'A B'", 2,
         "none.db"},
        {"text file as database", "db save " + q(text) + " " + q(sample()) + " --patient 'A B'", 2, "notes.txt"},
        {"create over an existing file", "db create " + q(db), 2, "already exists"},
        {"unknown id", "db show " + q(db) + " 999", 2, "999"},
        {"unknown id to export", "db export " + q(db) + " 999 " + q(out), 2, "999"},
        {"id that is no number", "db show " + q(db) + " 1x", 2, "1x"},
        {"missing --patient", saveTo, 2, "--patient"},
        {"one name only", saveTo + " --patient 'Иванов'", 2, "--patient"},
        {"name too long", saveTo + " --patient '" + std::string(26, 'a') + " B'", 2, "25"},
        {"bad --birth", saveTo + " --patient 'A B' --birth 1970-02-30", 2, "--birth"},
        {"--birth in another form", saveTo + " --patient 'A B' --birth 02.01.1970", 2, "--birth"},
        {"unreadable recording", "db save " + q(db) + " " + q(text) + " --patient 'A B'", 2, "notes.txt"},
        {"unknown subcommand", "db drop " + q(db), 2, "drop"},
        {"option of another subcommand", "db list " + q(db) + " --patient 'A B'", 2, "--patient"},
        {"wrong argument count", "db show " + q(db), 2, "db show DB ID"},
        {"export into a missing folder", "db export " + q(db) + " " + id + " " + q(dir / "no" / "x.tsr"), 1, "x.tsr"},
    };
    // The snapshots are taken once, before all cases, and every case is compared against them, so
    // a write by any earlier case would show up in every later one.
    const auto dbBefore = readBytes(db);
    const auto textBefore = readBytes(text);
    for (const auto& c : cases) {
        const Result r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.name << ": " << r.out;
        // Exactly one newline: even the argument-count case, which names its usage "db show DB
        // ID", keeps that usage on the error line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(readBytes(db), dbBefore) << c.name;
        EXPECT_EQ(readBytes(text), textBefore) << c.name;
        // A failed open must not create the database it was given, and a failed export must not
        // leave out.tsr behind.
        EXPECT_FALSE(fs::exists(dir / "none.db")) << c.name;
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
    // After all the failures, the database still lists just the one patient saved at the start.
    EXPECT_EQ(parseJson(runCli("db list " + q(db) + " --json"))["patients"].toArray().size(), 1);
}

TEST(DbCliHelp, ListsTheSubcommands) {
    const Result r = runCli("db --help");
    ASSERT_EQ(r.exitCode, 0);
    // Each subcommand must appear in the help together with its arguments.
    for (const char* sub : {"db create DB", "db save DB FILE --patient", "db list DB", "db show DB ID",
                            "db export DB ID OUT.tsr", "db compact DB"})
        EXPECT_NE(r.out.find(sub), std::string::npos) << sub;
}
