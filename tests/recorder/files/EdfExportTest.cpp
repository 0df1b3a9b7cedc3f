// EDF+ export read back with edflib: every sample, label, rate, header field and
// annotation of a record laid down byte by byte, a rate that is not whole per
// second, header transliteration, the scale of the header, and cancellation.
#include "recorder/files/BsecRecordFile.h"
#include "recorder/files/EdfExport.h"
#include "tests/recorder/files/HandMadeRecord.h"

#include <edflib.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

using namespace kelvor;
using kelvor::test::THandBeats;
using kelvor::test::THandEntry;
using kelvor::test::THandRecord;

namespace {

constexpr std::int16_t kGap = 0x7FFF;

// Two bipolar channels at 250 Hz, 4096 units per mV, frames 0..139 and 160..299 (a
// gap of 20 frames between the blocks): channel 1 holds 7 t - 1000 and channel 2
// -3 t + 500, except frame 5 of channel 1 at the lowest value, frame 6 at the
// highest a sample takes, and frame 10 of channel 2 without signal.
std::int32_t Stored(int channel, int t)
{
    if (channel == 0 && t == 5)
        return -32768;
    if (channel == 0 && t == 6)
        return 32766;
    if (channel == 1 && t == 10)
        return kGap;
    return channel == 0 ? 7 * t - 1000 : -3 * t + 500;
}

bool InSignal(int t) { return t < 140 || (t >= 160 && t < 300); }

THandRecord TwoLeadRecord()
{
    THandRecord r;
    r.storedChannels = 2;
    const auto run = [](int from, int to) {
        THandEntry e{std::uint32_t(from), {}};
        for (int t = from; t < to; ++t)
            for (int c = 0; c < 2; ++c)
                e.values.push_back(std::int16_t(Stored(c, t)));
        return e;
    };
    r.blocks = {{run(0, 140)}, {run(160, 300)}};
    // Beats at 100 ms (HR 72) and 900 ms (word 75 with a flag bit above the rate),
    // the recorder's "no beat" mark at 1150 ms, and one far past the signal's end.
    r.beats = {{THandBeats{100, {{0, 72}, {800, 0x800 | 75}}}}, {THandBeats{1150, {{0, 0}, {8850, 80}}}}};
    r.start = kelvor::test::THandStart{14, 3, 2026, 9, 26, 53, 589};
    r.patient = kelvor::test::THandPatient{u"Иванова Пётр", u"A-17", 3, 2, 1950, 1};
    r.recorder = {{"KR-12", "00042"}};
    return r;
}

struct TEdfFile {
    edf_hdr_struct Hdr{};
    bool Open = false;
    explicit TEdfFile(const std::string& path)
    {
        Open = edfopen_file_readonly(path.c_str(), &Hdr, EDFLIB_READ_ALL_ANNOTATIONS) == 0;
    }
    ~TEdfFile()
    {
        if (Open)
            edfclose_file(Hdr.handle);
    }
    std::vector<int> Digital(int signal)
    {
        std::vector<int> v(std::size_t(Hdr.signalparam[signal].smp_in_file));
        edfrewind(Hdr.handle, signal);
        v.resize(std::size_t(std::max(0, edfread_digital_samples(Hdr.handle, signal, int(v.size()), v.data()))));
        return v;
    }
    std::vector<double> Physical(int signal)
    {
        std::vector<double> v(std::size_t(Hdr.signalparam[signal].smp_in_file));
        edfrewind(Hdr.handle, signal);
        v.resize(std::size_t(std::max(0, edfread_physical_samples(Hdr.handle, signal, int(v.size()), v.data()))));
        return v;
    }
    struct TNote {
        long long Onset, Duration;  // 100 ns; duration -1 when none
        std::string Text;
        bool operator==(const TNote&) const = default;
        friend void PrintTo(const TNote& n, std::ostream* os)
        {
            *os << "{" << n.Onset << ", " << n.Duration << ", \"" << n.Text << "\"}";
        }
    };
    std::vector<TNote> Notes()
    {
        std::vector<TNote> v;
        for (long long i = 0; i < Hdr.annotations_in_file; ++i) {
            edf_annotation_struct a{};
            edf_get_annotation(Hdr.handle, int(i), &a);
            v.push_back({a.onset, a.duration[0] ? a.duration_l : -1, a.annotation});
        }
        return v;
    }
};

std::string Trimmed(const char* s)
{
    std::string t = s;
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    return t;
}

class EdfExportOfHandMadeRecord : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        path = dir->filePath(QStringLiteral("two.edf")).toStdString();
        TBsecRecordFile f(std::make_unique<TMemoryByteStream>(TwoLeadRecord().Bytes(), "two.bse"), rfmRead);
        result = new TEdfExportResult(ExportEdf(f, path));
    }
    static void TearDownTestSuite()
    {
        delete result;
        delete dir;
    }
    static QTemporaryDir* dir;
    static std::string path;
    static TEdfExportResult* result;
};
QTemporaryDir* EdfExportOfHandMadeRecord::dir = nullptr;
std::string EdfExportOfHandMadeRecord::path;
TEdfExportResult* EdfExportOfHandMadeRecord::result = nullptr;

}  // namespace

// Digital values are the record's units; physical ones are units / 4096 mV within
// 1/100 of a unit; no signal (the gap between blocks, the one missing sample, the
// filling of the last data record) is the digital minimum; the record's -32768 is
// raised to -32767 so it never reads as no signal.
TEST_F(EdfExportOfHandMadeRecord, EverySampleReadsBackAsTheRecordHasIt)
{
    ASSERT_EQ(result->Status, TEdfExportStatus::Done) << result->Error;
    EXPECT_EQ(result->Samples, 300);
    TEdfFile edf(path);
    ASSERT_TRUE(edf.Open) << edf.Hdr.filetype;
    EXPECT_EQ(edf.Hdr.filetype, EDFLIB_FILETYPE_EDFPLUS);
    ASSERT_EQ(edf.Hdr.edfsignals, 2);
    EXPECT_EQ(edf.Hdr.datarecord_duration, EDFLIB_TIME_DIMENSION);
    EXPECT_EQ(edf.Hdr.datarecords_in_file, 2);
    for (int c = 0; c < 2; ++c) {
        const auto& p = edf.Hdr.signalparam[c];
        EXPECT_EQ(Trimmed(p.label), c == 0 ? "ECG 1" : "ECG 2");
        EXPECT_EQ(Trimmed(p.physdimension), "mV");
        EXPECT_EQ(p.smp_in_datarecord, 250);
        EXPECT_EQ(p.dig_min, -32768);
        EXPECT_EQ(p.dig_max, 32767);
        // edflib prints header numbers by cutting digits: 7.999756 must not become 7.999755.
        EXPECT_DOUBLE_EQ(p.phys_max, 7.999756);
        EXPECT_DOUBLE_EQ(p.phys_min, -8);
        const auto digital = edf.Digital(c);
        const auto physical = edf.Physical(c);
        ASSERT_EQ(digital.size(), 500u);
        ASSERT_EQ(physical.size(), 500u);
        for (int t = 0; t < 500; ++t) {
            const std::int32_t v = Stored(c, t);
            const int expected = !InSignal(t) || v == kGap ? -32768 : v == -32768 ? -32767 : v;
            ASSERT_EQ(digital[std::size_t(t)], expected) << "lead " << c << " sample " << t;
            ASSERT_NEAR(physical[std::size_t(t)], expected / 4096.0, 0.01 / 4096) << "lead " << c << " sample " << t;
        }
    }
}

// Beats in time order at their ms, the flag bits of the heart-rate word dropped,
// the "no beat" mark named as such, a beat past the end left out with a warning;
// runs without signal with their leads, onset and duration. The raised -32768 is
// a warning too.
TEST_F(EdfExportOfHandMadeRecord, BeatsAndRunsWithoutSignalAreAnnotations)
{
    ASSERT_EQ(result->Status, TEdfExportStatus::Done) << result->Error;
    TEdfFile edf(path);
    ASSERT_TRUE(edf.Open);
    using N = TEdfFile::TNote;
    const long long ms = 10000;  // 100 ns per ms
    const std::vector<N> expected = {
        {40 * ms, 4 * ms, "No signal: 2"},   // frame 10 of channel 2
        {100 * ms, -1, "Beat HR 72"},
        {560 * ms, 80 * ms, "No signal"},    // frames 140..159
        {900 * ms, -1, "Beat HR 75"},
        {1150 * ms, -1, "No beat"},
        {1200 * ms, 800 * ms, "No signal"},  // frames 300..499 fill the last data record
    };
    EXPECT_EQ(edf.Notes(), expected);
    EXPECT_EQ(result->Annotations, 6);
    ASSERT_EQ(result->Warnings.size(), 2u);
    EXPECT_NE(result->Warnings[0].find("1 beats lie outside"), std::string::npos) << result->Warnings[0];
    EXPECT_NE(result->Warnings[1].find("1 samples at the record's lowest value"), std::string::npos)
        << result->Warnings[1];
}

// Start date and time to the millisecond, the patient transliterated, the patient's
// code, sex and birth date, and the recorder with its serial number and the record id.
TEST_F(EdfExportOfHandMadeRecord, HeaderCarriesStartPatientAndRecorder)
{
    ASSERT_EQ(result->Status, TEdfExportStatus::Done) << result->Error;
    TEdfFile edf(path);
    ASSERT_TRUE(edf.Open);
    const auto& h = edf.Hdr;
    EXPECT_EQ(std::tuple(h.startdate_year, h.startdate_month, h.startdate_day), std::tuple(2026, 3, 14));
    EXPECT_EQ(std::tuple(h.starttime_hour, h.starttime_minute, h.starttime_second), std::tuple(9, 26, 53));
    EXPECT_EQ(h.starttime_subsecond, 5890000);
    EXPECT_EQ(Trimmed(h.patient_name), "Ivanova Petr");
    EXPECT_EQ(Trimmed(h.patientcode), "A-17");
    EXPECT_EQ(Trimmed(h.gender), "Female");
    EXPECT_EQ(std::tuple(h.birthdate_year, h.birthdate_month, h.birthdate_day), std::tuple(1950, 2, 3));
    EXPECT_EQ(Trimmed(h.equipment), "KR-12 SN 00042");
}

// Passport transliteration of Russian and Ukrainian names, the case of the letters
// that become two or more, and what is left of other characters.
TEST(EdfAscii, HeaderTextsBecomePrintableAscii)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Щукина Юлия", "Shchukina Iuliia"},
        {"ЖУК Жук жук", "ZHUK Zhuk zhuk"},
        {"Хачатурян Цой Чехов Шишкин", "Khachaturian Tsoi Chekhov Shishkin"},
        {"Объём Ёлкин Эмиль Ыргыз Мальцев Йод", "Obieem Elkin Emil Yrgyz Maltsev Iod"},
        {"Євген Їжак Ґава Іра", "Ievgen Izhak Gava Ira"},
        {"Müller Çelik", "Muller Celik"},
        {"a\tb\nc", "a b c"},
        {"  日本 ", "??"},
        {"plain ~text~ 1", "plain ~text~ 1"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(EdfAscii(in), out) << in;
}

// The header's 8-character physical range keeps every value within 1/100 of a
// unit, in mV while mV can say it so closely, else in uV; a scale that neither
// can state, or none at all, is refused.
TEST(EdfScale, PhysicalRangeStatesTheRecordsUnit)
{
    struct Case {
        double unitsPerMv;
        const char *unit, *min, *max;
    };
    const Case cases[] = {
        {4096, "mV", "-8", "7.999756"},        // the recorder's files
        {1000, "mV", "-32.768", "32.767"},     // uV steps: exact
        {204800, "uV", "-160", "159.9951"},    // live units: mV would be 0.02 units off
        {0.5, "mV", "-65536", "65534"},
    };
    for (const Case& c : cases) {
        const auto s = ChooseEdfScale(c.unitsPerMv);
        ASSERT_TRUE(s) << c.unitsPerMv;
        EXPECT_EQ(s->Unit, c.unit) << c.unitsPerMv;
        EXPECT_EQ(s->PhysMin, c.min) << c.unitsPerMv;
        EXPECT_EQ(s->PhysMax, c.max) << c.unitsPerMv;
        EXPECT_LE(s->MaxErrorUnits, 0.01) << c.unitsPerMv;
    }
    for (double bad : {0.0, -4096.0, std::nan(""), 1e-4})
        EXPECT_FALSE(ChooseEdfScale(bad)) << bad;
}

namespace {

// A one-lead source given value by value: sample t holds t % 200 - 100.
class TRampSignal : public TEcgSignal {
public:
    TRampSignal(double rate, std::int64_t length, double unitsPerMv) : fRate(rate), fLength(length), fScale(unitsPerMv)
    {
    }
    int EcgChannelCount() const override { return 1; }
    std::int64_t EcgLength() const override { return fLength; }
    double OneMillivoltValue() const override { return fScale; }
    double EcgMeasFreq() const override { return fRate; }
    TEcgLeadSystem EcgLeadSystem() const override { return esMonopolar; }
    bool Flip() const override { return false; }
    std::vector<std::int32_t> GetEcgChannelBuf(int channel, std::int64_t start, std::int64_t length) override
    {
        std::vector<std::int32_t> v;
        for (std::int64_t t = start; channel == 0 && t < start + length && t < fLength; ++t)
            v.push_back(std::int32_t(t % 200 - 100));
        return v;
    }
    std::vector<TBeat> GetBeatChannelBuf(std::int64_t, std::int64_t) override { return {{1000, 60}}; }

private:
    double fRate;
    std::int64_t fLength;
    double fScale;
};

}  // namespace

// 62.5 Hz gives data records of 2 s holding 125 samples, read back as 62.5 Hz with
// every sample in place; 1000 units per mV (uV steps) convert exactly. A start EDF
// cannot state is written as its unknown start, with a warning.
TEST(EdfExportRate, RateNotWholePerSecondGetsLongerDataRecords)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("ramp.edf")).toStdString();
    TRampSignal ramp(62.5, 300, 1000);
    TEdfHeaderFields fields;
    fields.StartDate = TDateRec{1, 1, 1900};
    const auto r = ExportEdf(ramp, fields, path);
    ASSERT_EQ(r.Status, TEdfExportStatus::Done) << r.Error;
    ASSERT_EQ(r.Warnings.size(), 1u);
    EXPECT_NE(r.Warnings[0].find("01.01.1985"), std::string::npos) << r.Warnings[0];

    TEdfFile edf(path);
    ASSERT_TRUE(edf.Open);
    EXPECT_EQ(edf.Hdr.datarecord_duration, 2 * EDFLIB_TIME_DIMENSION);
    EXPECT_EQ(edf.Hdr.signalparam[0].smp_in_datarecord, 125);
    EXPECT_EQ(edf.Hdr.datarecords_in_file, 3);  // 300 samples in records of 125
    EXPECT_EQ(Trimmed(edf.Hdr.signalparam[0].label), "ECG I");
    EXPECT_EQ(std::tuple(edf.Hdr.startdate_year, edf.Hdr.startdate_month, edf.Hdr.startdate_day),
              std::tuple(1985, 1, 1));
    const auto physical = edf.Physical(0);
    ASSERT_EQ(physical.size(), 375u);
    for (int t = 0; t < 300; ++t)
        ASSERT_NEAR(physical[std::size_t(t)], (t % 200 - 100) / 1000.0, 1e-12) << t;
    for (int t = 300; t < 375; ++t)
        ASSERT_NEAR(physical[std::size_t(t)], -32.768, 1e-12) << t;
    ASSERT_FALSE(edf.Notes().empty());
    EXPECT_EQ(edf.Notes()[0], (TEdfFile::TNote{1000 * 10000LL, -1, "Beat HR 60"}));
    EXPECT_FALSE(ChooseEdfTiming(std::sqrt(2.0) * 100));  // no whole samples within 60 s
}

// Progress goes up to the whole signal window by window; a cancel leaves the old
// file at the output path as it was and no partial file beside it.
TEST(EdfExportProgress, CancelLeavesNoPartialFileAndKeepsTheOldOne)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("long.edf")).toStdString();
    TRampSignal ramp(100, 2500, 4096);  // 25 data records: three windows

    std::vector<std::int64_t> seen;
    const auto done = ExportEdf(ramp, {}, path, [&](std::int64_t d, std::int64_t total) {
        EXPECT_EQ(total, 2500);
        seen.push_back(d);
        return true;
    });
    ASSERT_EQ(done.Status, TEdfExportStatus::Done) << done.Error;
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1000, 2000, 2500}));

    { std::ofstream(path, std::ios::trunc) << "old"; }
    int calls = 0;
    const auto cancelled = ExportEdf(ramp, {}, path, [&](std::int64_t, std::int64_t) { return ++calls < 2; });
    EXPECT_EQ(cancelled.Status, TEdfExportStatus::Cancelled);
    EXPECT_EQ(calls, 2);
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("long.edf")});
}
