/*
 * Tests readWfdbRecord and parseWfdbHeader against the reference records of mitdb, qtdb and ludb
 * and against small fixture records. A checksum test converts every decoded sample of every
 * reference record back to ADC units and compares the sums with the header. A hand-packed record
 * pins each decoded field, and a table of bad headers pins each error message. ScratchRecord
 * writes headers and signal files into a temporary folder per process. That lets tests check which
 * signal file names are read, how an empty file with a byte offset behaves, and that the baseline
 * subtraction stays exact at the int limits.
 */
#include "tools/ecgio/WfdbRecord.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ecgio;
namespace fs = std::filesystem;

namespace {

const fs::path kEcgOpen = ECG_OPEN_DIR;
// Hand-written fixture records kept in the source tree.
const fs::path kTestData = fs::path(SOURCE_DIR) / "tests/data";

// The ADC value a converted sample came from.
int adcOf(double mV, const WfdbSignalInfo& s)
{
    return static_cast<int>(std::llround(mV * s.gain + s.baseline));
}

// A record path is its .hea file's path without the extension. Sorting gives a fixed order,
// because directory_iterator's order is unspecified.
std::vector<fs::path> recordsIn(const char* database)
{
    std::vector<fs::path> records;
    for (const auto& entry : fs::directory_iterator(kEcgOpen / database)) {
        if (entry.path().extension() == ".hea")
            records.push_back(entry.path().parent_path() / entry.path().stem());
    }
    std::sort(records.begin(), records.end());
    return records;
}

}  // namespace

TEST(WfdbRecord, Mitdb100Layout)
{
    const auto record = readWfdbRecord(kEcgOpen / "mitdb/100");
    ASSERT_TRUE(record.ok()) << record.error;
    const WfdbHeader& h = record.value->header;
    EXPECT_EQ(h.recordName, "100");
    EXPECT_EQ(h.fsHz, 360.0);
    EXPECT_EQ(h.sampleCount, 650000);
    ASSERT_EQ(h.signals.size(), 2u);
    EXPECT_EQ(h.signals[0].description, "MLII");
    EXPECT_EQ(h.signals[1].description, "V5");
    EXPECT_EQ(h.signals[0].format, 212);
    EXPECT_EQ(h.signals[0].gain, 200.0);
    EXPECT_EQ(h.signals[0].baseline, 1024);
    EXPECT_EQ(h.signals[0].units, "mV");
    ASSERT_EQ(record.value->samplesMv.size(), 2u);
    EXPECT_EQ(record.value->samplesMv[1].size(), 650000u);
    // The comment text keeps the space that follows '#' in the header.
    EXPECT_EQ(h.comments.front(), " 69 M 1085 1629 x1");
}

// The header's checksum column is the 16-bit sum of each signal's ADC values and
// its initial value the first of them: decoding errors anywhere in the file show.
TEST(WfdbRecord, ReferenceRecordsMatchTheirChecksums)
{
    std::vector<fs::path> records;
    for (const char* database : {"mitdb", "qtdb", "ludb"}) {
        const auto found = recordsIn(database);
        ASSERT_FALSE(found.empty()) << database;
        records.insert(records.end(), found.begin(), found.end());
    }
    for (const fs::path& path : records) {
        SCOPED_TRACE(path.string());
        const auto record = readWfdbRecord(path);
        ASSERT_TRUE(record.ok()) << record.error;
        const WfdbHeader& h = record.value->header;
        ASSERT_EQ(record.value->samplesMv.size(), h.signals.size());
        for (std::size_t i = 0; i < h.signals.size(); ++i) {
            const WfdbSignalInfo& s = h.signals[i];
            const std::vector<double>& samples = record.value->samplesMv[i];
            ASSERT_EQ(static_cast<std::int64_t>(samples.size()), h.sampleCount) << "signal " << i;
            // The sum is taken in 32 bits and then cut to 16 bits, the wrapped 16-bit sum stored
            // in the header.
            std::int32_t sum = 0;
            for (double v : samples)
                sum += adcOf(v, s);
            ASSERT_TRUE(s.checksum.has_value());
            EXPECT_EQ(static_cast<std::int16_t>(sum), *s.checksum) << "signal " << i;
            EXPECT_EQ(adcOf(samples.front(), s), s.initialValue) << "signal " << i;
        }
    }
}

TEST(WfdbRecord, HeaderVariantsOfTheReferenceDatabases)
{
    const auto qt = readWfdbRecord(kEcgOpen / "qtdb/sel14046");
    ASSERT_TRUE(qt.ok()) << qt.error;
    EXPECT_EQ(qt.value->header.fsHz, 250.0);
    // The counter frequency is stored separately from the sampling rate.
    EXPECT_EQ(qt.value->header.counterFrequencyHz, 128.0);
    EXPECT_EQ(qt.value->header.signals[0].gain, 200.0);  // written as 0
    EXPECT_EQ(qt.value->header.signals[0].description, "record 14046, signal 0");

    const auto lu = readWfdbRecord(kEcgOpen / "ludb/1");
    ASSERT_TRUE(lu.ok()) << lu.error;
    const WfdbHeader& h = lu.value->header;
    EXPECT_EQ(h.fsHz, 500.0);
    ASSERT_EQ(h.signals.size(), 12u);
    EXPECT_EQ(h.signals[0].format, 16);
    EXPECT_EQ(h.signals[0].gain, 1716.0);
    EXPECT_EQ(h.signals[0].baseline, 6);
    EXPECT_EQ(h.signals[2].baseline, -5);
    EXPECT_EQ(h.signals[11].description, "v6");
}

// Hand-packed fixture: three 12-bit signals in one 212 file (nine samples, so the
// last byte pair is short) and a 16-bit signal in µV in a second file after a
// 4-byte preamble.
TEST(WfdbRecord, TinyRecordDecodesEveryField)
{
    const auto record = readWfdbRecord(kTestData / "wfdb_tiny");
    ASSERT_TRUE(record.ok()) << record.error;
    const WfdbHeader& h = record.value->header;
    EXPECT_EQ(h.fsHz, 500.0);
    EXPECT_EQ(h.counterFrequencyHz, 1000.0);
    EXPECT_EQ(h.signals[1].units, "mV");
    EXPECT_EQ(h.signals[2].baseline, 7);  // no "(baseline)": the ADC zero
    EXPECT_EQ(h.signals[2].description, "");
    // The second signal file starts after its 4-byte preamble.
    EXPECT_EQ(h.signals[3].byteOffset, 4);
    EXPECT_EQ(h.signals[3].units, "uV");
    EXPECT_EQ(h.comments, (std::vector<std::string>{" tiny record with two signal files", " age 42"}));

    const std::vector<std::vector<double>> expected = {
        {0.0, -0.01, 20.47},          // (adc - 0) / 100
        {-38.96, 4.0, 0.0},           // (adc + 100) / 50
        {-0.03, -0.025, -0.02},       // (adc - 7) / 200
        {-16.634, 16.1335, 0.0},      // (adc - 500) / 2 µV
    };
    // There are four signals: three from the 212 file and one from the 16-bit file.
    ASSERT_EQ(record.value->samplesMv.size(), expected.size());
    for (std::size_t s = 0; s < expected.size(); ++s) {
        ASSERT_EQ(record.value->samplesMv[s].size(), expected[s].size()) << "signal " << s;
        for (std::size_t i = 0; i < expected[s].size(); ++i)
            EXPECT_NEAR(record.value->samplesMv[s][i], expected[s][i], 1e-12) << s << "/" << i;
    }
}

TEST(WfdbRecord, ReadErrorsNameTheProblem)
{
    const struct {
        const char* record;
        const char* messagePart;
    } cases[] = {
        {"wfdb_missing", "cannot open header"},
        {"wfdb_nodat", "cannot open signal file"},
        {"wfdb_format80", "unsupported format 80"},
        {"wfdb_short", "holds 3 of 10 samples"},
    };
    for (const auto& c : cases) {
        // Each fixture breaks exactly one thing, and the message must name it.
        const auto record = readWfdbRecord(kTestData / c.record);
        EXPECT_FALSE(record.ok()) << c.record;
        EXPECT_NE(record.error.find(c.messagePart), std::string::npos) << c.record << ": " << record.error;
    }
}

TEST(WfdbRecord, MalformedHeadersAreRejected)
{
    const struct {
        const char* text;
        const char* messagePart;
    } cases[] = {
        {"", "no record line"},
        {"# only a comment\n", "no record line"},
        {"r\n", "bad signal count ''"},
        {"r two 360\n", "bad signal count 'two'"},
        {"r 1 fast\n", "bad sampling frequency 'fast'"},
        {"r 1 0\n", "bad sampling frequency '0'"},
        {"r 1 250/x\n", "bad sampling frequency"},
        {"r 1 360 -5\n", "bad sample count '-5'"},
        {"r 2 360\nr.dat 16\n", "declares 2 signals but describes 1"},
        {"r 1 360\nr.dat\n", "no signal format"},
        {"r 1 360\nr.dat 2x2\n", "multiple samples per frame"},
        {"r 1 360\nr.dat 16 big\n", "bad gain 'big'"},
        {"r 1 360\nr.dat 16 200(3\n", "bad gain"},
        {"r 1 360\nr.dat 16 200 12 0 z\n", "bad initial value 'z'"},
        {"r/2 2 360\n", "multi-segment"},
        // Rates no ECG is sampled at: the resampler and the engine would size
        // their buffers by them.
        {"r 1 0.000001\n", "sampling frequency 1e-06 Hz is outside the 50-20000 Hz"},
        {"r 1 49.9\n", "outside the 50-20000 Hz"},
        {"r 1 20001\n", "outside the 50-20000 Hz"},
        {"r 1 nan\n", "bad sampling frequency"},
    };
    // Each header fails to parse, and its message contains the expected part.
    for (const auto& c : cases) {
        const auto header = parseWfdbHeader(c.text);
        EXPECT_FALSE(header.ok()) << c.text;
        EXPECT_NE(header.error.find(c.messagePart), std::string::npos) << c.text << ": " << header.error;
    }
}

TEST(WfdbRecord, RatesAtTheEndsOfTheRangeAreRead)
{
    // Both ends of the 50-20000 Hz range are inclusive. With zero signals, only the record line is
    // read.
    for (const char* text : {"r 0 50\n", "r 0 20000\n"}) {
        const auto header = parseWfdbHeader(text);
        EXPECT_TRUE(header.ok()) << text << ": " << header.error;
    }
}

namespace {

// A record "r" in a fresh folder: its header and the files beside it.
struct ScratchRecord {
    fs::path dir;
    // The process id in the folder name keeps concurrent test processes apart. Removing the folder
    // first clears a leftover from an earlier run.
    explicit ScratchRecord(const std::string& name)
        : dir(fs::temp_directory_path() / ("wfdb_" + name + "_" + std::to_string(::getpid())))
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // The folder and everything in it are removed when the test ends.
    ~ScratchRecord() { fs::remove_all(dir); }
    void write(const std::string& file, const std::string& bytes) const
    {
        // Binary mode writes the bytes unaltered.
        std::ofstream(dir / file, std::ios::binary) << bytes;
    }
    // Every record here is named "r", so its header is r.hea in the folder.
    Result<WfdbRecord> read() const { return readWfdbRecord(dir / "r"); }
};

}  // namespace

// A header names its signal files; only regular files in its own folder are read,
// so that "/dev/zero" cannot be read for ever nor "." be opened as a file.
TEST(WfdbRecord, SignalFilesAreRegularFilesBesideTheHeader)
{
    ScratchRecord rec("confined");
    rec.write("x.dat", std::string(4, '\0'));
    // A directory with a signal-file name, a file in a subfolder and a symlink to /dev/zero, one
    // for each refused case below.
    fs::create_directory(rec.dir / "dir.dat");
    fs::create_directory(rec.dir / "sub");
    rec.write("sub/x.dat", std::string(4, '\0'));
    fs::create_symlink("/dev/zero", rec.dir / "zero.dat");
    const struct {
        const char* fileName;
        const char* messagePart;
    } cases[] = {
        {"/dev/zero", "not a file name in the header's folder"},
        {".", "not a file name in the header's folder"},
        {"..", "not a file name in the header's folder"},
        {"../x.dat", "not a file name in the header's folder"},
        {"sub/x.dat", "not a file name in the header's folder"},
        {"dir.dat", "not a regular file"},
        {"zero.dat", "not a regular file"},
    };
    for (const auto& c : cases) {
        // Each case rewrites the header to name one signal file, in format 16.
        rec.write("r.hea", std::string("r 1 360\n") + c.fileName + " 16\n");
        const auto record = rec.read();
        EXPECT_FALSE(record.ok()) << c.fileName;
        EXPECT_NE(record.error.find(c.messagePart), std::string::npos) << c.fileName << ": " << record.error;
    }
    // Four zero bytes in format 16 are two samples.
    rec.write("r.hea", "r 1 360\nx.dat 16\n");
    const auto plain = rec.read();
    ASSERT_TRUE(plain.ok()) << plain.error;
    EXPECT_EQ(plain.value->samplesMv[0].size(), 2u);
}

TEST(WfdbRecord, EmptySignalFileWithAnOffset)
{
    ScratchRecord rec("empty");
    rec.write("r.dat", "");
    // "+512" is a byte offset beyond the end of the empty file.
    rec.write("r.hea", "r 1 360\nr.dat 16+512\n");
    const auto open = rec.read();  // no length in the header: whatever the file holds
    ASSERT_TRUE(open.ok()) << open.error;
    // With no sample count in the header, an offset past the end just yields no samples.
    EXPECT_TRUE(open.value->samplesMv[0].empty());
    // Declaring 4 samples turns the same empty file into an error.
    rec.write("r.hea", "r 1 360 4\nr.dat 16+512\n");
    const auto declared = rec.read();
    EXPECT_FALSE(declared.ok());
    EXPECT_NE(declared.error.find("holds 0 of 4 samples"), std::string::npos) << declared.error;
}

// The difference from the baseline is taken in double: at the int limits it
// would overflow.
TEST(WfdbRecord, BaselinesAtTheIntLimits)
{
    ScratchRecord rec("baseline");
    // Two little-endian 16-bit samples at the extremes of the format.
    rec.write("r.dat", std::string("\xFF\x7F\x00\x80", 4));  // 32767, -32768
    const struct {
        const char* baseline;
        double first, second;  // mV at gain 1
    } cases[] = {
        {"-2147483648", 32767.0 + 2147483648.0, -32768.0 + 2147483648.0},
        {"2147483647", 32767.0 - 2147483647.0, -32768.0 - 2147483647.0},
    };
    for (const auto& c : cases) {
        // Gain 1 with the baseline in parentheses. A sample's value in mV is then adc minus
        // baseline.
        rec.write("r.hea", std::string("r 1 360 2\nr.dat 16 1(") + c.baseline + ")/mV\n");
        const auto record = rec.read();
        ASSERT_TRUE(record.ok()) << record.error;
        // Exact equality holds because doubles represent these integers exactly.
        EXPECT_EQ(record.value->samplesMv[0], (std::vector<double>{c.first, c.second})) << c.baseline;
    }
}
