// The measurement database at the size of a busy practice: N patients with Cyrillic
// names and M measurements, each with the blob of a 3-minute signal at 512 Hz packed as
// the programs pack it (doubles, zlib). One blob is packed once and stored in every row.
// Timed: opening the patient list (open + listPatients), saving one measurement (pack +
// insert, its own transaction), loading one by id and unpacking it, the measurement list
// of one patient, compaction, and the generation rate (the stand-in for a rescan's
// write rate until the rescan exists).
//   bench_database [--patients N] [--measurements M] [--backend sqlite|pg|both] [--dir D]
// SQLite files go to D (default: the temporary folder) and are removed afterwards; the
// PostgreSQL run needs TESSARYN_TEST_PG pointing at an empty database.
// Not a test: it reports, it does not judge a figure.
#include <QDate>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "analysis/core/db/DbMaintenance.h"
#include "analysis/core/db/MeasurementDb.h"
#include "analysis/core/db/TDbConnection.h"
#include "analysis/core/db/TDbDialect.h"
#include "analysis/core/files/Cardiogram.h"
#include "bench/BenchSupport.h"

namespace fs = std::filesystem;
using namespace tessaryn;
using namespace tessaryn::db;
using Clock = std::chrono::steady_clock;

namespace {

// 180 s at 512 Hz: the blob holds lround(180 × 512) = 92160 samples.
constexpr double kRecordSec = 180.0;
constexpr double kSamplePeriodSec = 1.0 / 512.0;
// Count of the timed saves and of the timed loads; the "of 20" labels in the table depend on it.
constexpr int kRepeats = 20;
// Rows per transaction while generating: one commit (one flush) per batch, as a rescan
// that writes in one transaction would.
constexpr int kPatientBatch = 1000;
// With the default 100000 measurements this makes 1000 commits.
constexpr int kMeasurementBatch = 100;

// Defaults: 10000 patients, 100000 measurements, both back-ends, and the system's temporary folder
// for SQLite.
struct Options {
    int patients = 10'000;
    int measurements = 100'000;
    std::string backend = "both";
    fs::path dir = fs::temp_directory_path();
};

// Every option takes a value, so an option given last with no value fails. atoi yields 0 for text,
// which the check below then rejects. The back-end must be one of three words.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const std::string v = argv[++i];
        if (a == "--patients") o.patients = std::atoi(v.c_str());
        else if (a == "--measurements") o.measurements = std::atoi(v.c_str());
        else if (a == "--backend") o.backend = v;
        else if (a == "--dir") o.dir = v;
        else return std::nullopt;
    }
    if (o.patients < 1 || o.measurements < 1) return std::nullopt;
    if (o.backend != "sqlite" && o.backend != "pg" && o.backend != "both") return std::nullopt;
    return o;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts a copy. An even count averages the two middle values, e.g. {3, 1, 4, 2} gives (2 + 3) / 2
// = 2.5. Callers pass 5 or 20 values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The first three fields of /proc/loadavg; if the file cannot be read the fields stay empty and
// the result is just the two spaces.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

std::string fmt(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Column widths match the header and dashed separator printed at the end of runBackend.
void row(const std::string& figure, const std::string& value, const std::string& note = {}) {
    std::printf("| %-48s | %14s | %-40s |\n", figure.c_str(), value.c_str(), note.c_str());
}

// E.g. 180 ms against a limit of 200 gives "met, goal <= 200 ms"; a value equal to the limit also
// counts as met.
std::string goal(double value, double limit) {
    return std::string(value <= limit ? "met" : "MISSED") + ", goal <= " + fmt(limit, 0) + " ms";
}

// Male and female forms side by side, so a generated patient's names agree.
struct NameForms {
    const char* male;
    const char* female;
};
constexpr NameForms kLastNames[] = {
    {"Иванов", "Иванова"},     {"Смирнов", "Смирнова"},   {"Кузнецов", "Кузнецова"}, {"Попов", "Попова"},
    {"Васильев", "Васильева"}, {"Петров", "Петрова"},     {"Соколов", "Соколова"},   {"Михайлов", "Михайлова"},
    {"Новиков", "Новикова"},   {"Фёдоров", "Фёдорова"},   {"Морозов", "Морозова"},   {"Волков", "Волкова"},
    {"Алексеев", "Алексеева"}, {"Лебедев", "Лебедева"},   {"Семёнов", "Семёнова"},   {"Егоров", "Егорова"},
    {"Павлов", "Павлова"},     {"Козлов", "Козлова"},     {"Степанов", "Степанова"}, {"Николаев", "Николаева"},
    {"Орлов", "Орлова"},       {"Андреев", "Андреева"},   {"Макаров", "Макарова"},   {"Никитин", "Никитина"},
    {"Захаров", "Захарова"},   {"Зайцев", "Зайцева"},     {"Соловьёв", "Соловьёва"}, {"Борисов", "Борисова"},
    {"Яковлев", "Яковлева"},   {"Григорьев", "Григорьева"}, {"Романов", "Романова"}, {"Воробьёв", "Воробьёва"},
};
constexpr const char* kMaleFirst[] = {"Александр", "Сергей", "Дмитрий", "Андрей", "Алексей", "Максим",
                                      "Евгений",   "Иван",   "Михаил",  "Артём",  "Николай", "Юрий"};
constexpr const char* kFemaleFirst[] = {"Елена", "Ольга", "Наталья", "Татьяна", "Ирина",  "Светлана",
                                        "Анна",  "Мария", "Юлия",    "Екатерина", "Людмила", "Галина"};
constexpr NameForms kPatronymics[] = {
    {"Александрович", "Александровна"}, {"Сергеевич", "Сергеевна"}, {"Дмитриевич", "Дмитриевна"},
    {"Андреевич", "Андреевна"},         {"Алексеевич", "Алексеевна"}, {"Владимирович", "Владимировна"},
    {"Николаевич", "Николаевна"},       {"Петрович", "Петровна"},     {"Иванович", "Ивановна"},
    {"Михайлович", "Михайловна"},
};

// Even i gives a male patient and odd i a female one. k = i / 2 steps through the last names
// first, then the patronymics, then the first names: 32 × 10 × 12 = 3840 distinct names per sex
// before any repeat. E.g. i = 65 is female with k = 32, which gives last name 0, patronymic 1 and
// first name 0. Her number is 100065 and she is born in 1945, month 6, day 10. Days stop at 28, so
// every generated date is valid.
TPatientRec makePatient(int i) {
    TPatientRec p;
    const bool male = i % 2 == 0;
    const int k = i / 2;
    const auto& last = kLastNames[k % std::size(kLastNames)];
    const auto& mid = kPatronymics[(k / std::size(kLastNames)) % std::size(kPatronymics)];
    const int f = (k / (std::size(kLastNames) * std::size(kPatronymics))) % std::size(kMaleFirst);
    p.lastName = male ? last.male : last.female;
    p.firstName = male ? kMaleFirst[f] : kFemaleFirst[f];
    p.secondName = male ? mid.male : mid.female;
    p.tabNum = 100000 + i;
    p.sex = male ? 1 : 0;
    p.birthDate = QDate(1940 + i % 60, 1 + i % 12, 1 + i % 28);
    p.comment = "Пациент " + std::to_string(i + 1);
    return p;
}

// Free space needed: the database and, for compaction, a full copy beside it.
bool enoughSpace(const fs::path& dir, std::uintmax_t needBytes, const std::string& what) {
    // The error_code overload reports failure through ec instead of throwing.
    std::error_code ec;
    const auto info = fs::space(dir, ec);
    if (ec) return true;  // cannot tell; let the database report a full disk
    if (info.available >= needBytes) return true;
    // The message goes to stdout beside the tables, and the caller then skips that back-end.
    std::printf("%s skipped: it needs about %.1f GB free in %s, %.1f GB are (use --measurements)\n", what.c_str(),
                needBytes / 1e9, dir.c_str(), info.available / 1e9);
    return false;
}

// Size of the SQLite file plus its -wal file; a file that is absent adds nothing, since the
// error_code overload does not throw.
std::uintmax_t fileBytes(const fs::path& p) {
    std::uintmax_t total = 0;
    std::error_code ec;
    for (const char* suffix : {"", "-wal"}) {
        const auto n = fs::file_size(p.string() + suffix, ec);
        if (!ec) total += n;
    }
    return total;
}

// Asks the server for the size of the connected database. A failed query or an empty result gives
// nullopt, which sizeText prints as "?".
std::optional<std::uintmax_t> serverBytes(TDbConnection& db) {
    auto q = db.run(QStringLiteral("select pg_database_size(current_database())"), {}, "database size");
    if (!q.ok() || !q.value->next()) return std::nullopt;
    return static_cast<std::uintmax_t>(q.value->value(0).toLongLong());
}

std::string sizeText(std::optional<std::uintmax_t> bytes) {
    return bytes ? fmt(*bytes / 1e6, 1) + " MB" : std::string("?");
}

// Prints to stderr and returns 1, so a caller can return fail(...) straight out of runBackend.
int fail(const std::string& what, const DbStatus& s) {
    std::fprintf(stderr, "%s: %s\n", what.c_str(), s.message.c_str());
    return 1;
}

// bytes is packed once in main and stored in every generated row. samplesMv is packed again in
// each timed save and gives the expected length when a read row is unpacked. packMs is the median
// of the five packs done in main.
struct Blob {
    std::vector<std::uint8_t> bytes;
    std::vector<double> samplesMv;
    double packMs = 0;
};

// Returns non-zero on a failure of the database (the run is then not worth reading).
int runBackend(const std::string& name, const std::string& location, bool isServer, const Options& o,
               const Blob& blob) {
    // The blob plus an allowance of 200 bytes per row. It is used only for the size note, and main
    // uses the same allowance to estimate the free space needed.
    const auto perRow = blob.bytes.size() + 200;
    std::printf("\n%s: %d patients, %d measurements (%s)\n\n", name.c_str(), o.patients, o.measurements,
                location.c_str());

    const auto created0 = Clock::now();
    // For a server, AlreadyExists means the database already has tables. The back-end is then
    // skipped and returns 0, so the skip does not count as a failure.
    if (DbStatus s = createDatabase(fs::path(location)); !s.ok()) {
        if (isServer && s.error == DbError::AlreadyExists) {
            std::printf("%s skipped: the database already holds tables (give an empty one)\n", name.c_str());
            return 0;
        }
        return fail("Cannot create the database", s);
    }
    const double createMs = ms(Clock::now() - created0);

    std::vector<std::int32_t> patientKeys, measurementIds;
    patientKeys.reserve(o.patients);
    measurementIds.reserve(o.measurements);
    double patientsSec = 0, measurementsSec = 0;
    std::optional<std::uintmax_t> size;
    {
        auto opened = TDbConnection::open(location);
        if (!opened.ok()) return fail("Cannot open the new database", opened.status());
        TDbConnection& db = **opened.value;

        const auto p0 = Clock::now();
        // i is advanced by the inner loop, so each pass is one transaction of up to kPatientBatch
        // rows: 2500 patients go as 1000, 1000 and 500.
        for (int i = 0; i < o.patients;) {
            TWriteTransaction t(db);
            if (!t.status().ok()) return fail("Cannot start a transaction", t.status());
            for (int end = std::min(o.patients, i + kPatientBatch); i < end; ++i) {
                auto key = insertPatient(db, makePatient(i));
                if (!key.ok()) return fail("Cannot insert a patient", key.status());
                patientKeys.push_back(*key.value);
            }
            if (DbStatus s = t.commit(); !s.ok()) return fail("Cannot commit the patients", s);
        }
        patientsSec = std::chrono::duration<double>(Clock::now() - p0).count();

        TNewMeasurement m;
        m.samplePeriodSec = kSamplePeriodSec;
        m.cardiogram = blob.bytes;
        m.comment = "Проба";
        const auto m0 = Clock::now();
        // Progress goes to stderr so it stays out of the table on stdout. It is checked only at
        // batch ends and never after the last batch.
        int nextReport = o.measurements / 10;
        for (int i = 0; i < o.measurements;) {
            TWriteTransaction t(db);
            if (!t.status().ok()) return fail("Cannot start a transaction", t.status());
            for (int end = std::min(o.measurements, i + kMeasurementBatch); i < end; ++i) {
                // Patients are taken in turn, so each gets measurements / patients rows, 10 with
                // the defaults, as the later note on the measurement list says.
                m.patientKey = patientKeys[i % patientKeys.size()];
                m.start = 46000.0 + i * 0.01;  // one every 14.4 min from 2025-12-08
                // Every third measurement carries stress 1; the others carry a null QVariant.
                m.stress = (i % 3 == 0) ? QVariant(1) : QVariant();
                auto id = insertMeasurement(db, m);
                if (!id.ok()) return fail("Cannot insert a measurement", id.status());
                measurementIds.push_back(*id.value);
            }
            if (DbStatus s = t.commit(); !s.ok()) return fail("Cannot commit the measurements", s);
            if (i >= nextReport && i < o.measurements) {
                std::fprintf(stderr, "  %s: %d of %d measurements, %.0f s\n", name.c_str(), i, o.measurements,
                             std::chrono::duration<double>(Clock::now() - m0).count());
                nextReport += o.measurements / 10;
            }
        }
        measurementsSec = std::chrono::duration<double>(Clock::now() - m0).count();
        if (isServer) size = serverBytes(db);
    }
    // Closing the last connection folds the log into the file.
    if (!isServer) size = fileBytes(location);

    // Opening the patient list: a new connection each time, as the dialog opens it.
    std::vector<double> openList;
    // Five opens, each on a new connection. Each also checks that the list holds every stored
    // patient, since a short list would make the timing meaningless.
    for (int r = 0; r < 5; ++r) {
        const auto t0 = Clock::now();
        auto opened = TDbConnection::open(location);
        if (!opened.ok()) return fail("Cannot open the database", opened.status());
        auto list = listPatients(**opened.value);
        if (!list.ok()) return fail("Cannot list the patients", list.status());
        openList.push_back(ms(Clock::now() - t0));
        if (static_cast<int>(list.value->size()) != o.patients) {
            std::fprintf(stderr, "The patient list has %zu rows, %d were stored\n", list.value->size(), o.patients);
            return 1;
        }
    }

    auto opened = TDbConnection::open(location);
    if (!opened.ok()) return fail("Cannot open the database", opened.status());
    TDbConnection& db = **opened.value;
    // A fixed seed, so every run and both back-ends pick the same patients and ids.
    std::mt19937 rng(12345);

    std::vector<double> listMeas;
    for (int r = 0; r < 5; ++r) {
        const std::int32_t key = patientKeys[rng() % patientKeys.size()];
        const auto t0 = Clock::now();
        auto list = listMeasurements(db, key);
        if (!list.ok()) return fail("Cannot list the measurements", list.status());
        listMeas.push_back(ms(Clock::now() - t0));
    }

    // Saving: what the save command does once the signal is in memory.
    std::vector<double> save;
    TNewMeasurement m;
    m.samplePeriodSec = kSamplePeriodSec;
    m.start = 46500.0;
    for (int r = 0; r < kRepeats; ++r) {
        m.patientKey = patientKeys[rng() % patientKeys.size()];
        const auto t0 = Clock::now();
        // Packing is inside the timed span, because saving starts from samples in memory.
        auto packed = packCardiogram(blob.samplesMv, {CardiogramType::Double, 1.0, true, -1});
        if (!packed.ok()) {
            std::fprintf(stderr, "Cannot pack: %s\n", packed.message.c_str());
            return 1;
        }
        m.cardiogram = std::move(*packed.value);
        auto id = insertMeasurement(db, m);
        if (!id.ok()) return fail("Cannot save a measurement", id.status());
        save.push_back(ms(Clock::now() - t0));
    }

    std::vector<double> read, load;
    for (int r = 0; r < kRepeats; ++r) {
        // Ids come only from the generated rows, not from the rows saved just above.
        const std::int32_t id = measurementIds[rng() % measurementIds.size()];
        const auto t0 = Clock::now();
        auto rec = readMeasurement(db, id);
        if (!rec.ok()) return fail("Cannot read a measurement", rec.status());
        const auto t1 = Clock::now();
        auto unpacked = unpackCardiogram(rec.value->cardiogram);
        const auto t2 = Clock::now();
        // The unpacked length must equal the original sample count, or the run stops with 1.
        if (!unpacked.ok() || unpacked.value->samplesMv.size() != blob.samplesMv.size()) {
            std::fprintf(stderr, "Measurement %d did not come back whole\n", id);
            return 1;
        }
        // read covers readMeasurement alone; load covers read plus unpack, both measured from t0.
        read.push_back(ms(t1 - t0));
        load.push_back(ms(t2 - t0));
    }
    // Releases the benchmark's connection so that none is open while compaction runs.
    opened.value->reset();

    const auto c0 = Clock::now();
    if (DbStatus s = compact(fs::path(location)); !s.ok()) return fail("Cannot compact", s);
    const double compactSec = std::chrono::duration<double>(Clock::now() - c0).count();
    std::optional<std::uintmax_t> sizeAfter;
    // The server's size needs a new connection; if that open fails, the size stays unknown and
    // prints as "?".
    if (isServer) {
        auto again = TDbConnection::open(location);
        if (again.ok()) sizeAfter = serverBytes(**again.value);
    } else {
        sizeAfter = fileBytes(location);
    }

    const double total = static_cast<double>(o.measurements);
    std::printf("| %-48s | %14s | %-40s |\n", "figure", "value", "goal / note");
    std::printf("|%s|%s|%s|\n", std::string(50, '-').c_str(), std::string(16, '-').c_str(),
                std::string(42, '-').c_str());
    row("creating the empty database, ms", fmt(createMs, 1));
    row("database size after generation", sizeText(size), fmt(perRow / 1e3, 0) + " kB blob per row");
    row("patients generated per s", fmt(o.patients / patientsSec, 0),
        std::to_string(kPatientBatch) + " per transaction");
    row("measurements generated per s", fmt(total / measurementsSec, 1),
        std::to_string(kMeasurementBatch) + " per transaction; stand-in for");
    row("", "", "a rescan's write rate (no rescan yet)");
    row("  of it, MB written per s (blobs)", fmt(total * blob.bytes.size() / 1e6 / measurementsSec, 1));
    row("open + patient list, first, ms", fmt(openList.front(), 1), "page cache warm from the generation");
    row("open + patient list, median of 5, ms", fmt(median(openList), 1), goal(median(openList), 200));
    // The note's per-patient count is integer division, e.g. 100000 / 10000 = 10 rows.
    row("measurement list of a patient, median of 5, ms", fmt(median(listMeas), 1),
        std::to_string(o.measurements / o.patients) + " rows of " + std::to_string(o.measurements));
    row("saving one: pack + insert, median of 20, ms", fmt(median(save), 1), goal(median(save), 100));
    row("  max of 20, ms", fmt(*std::max_element(save.begin(), save.end()), 1));
    row("  of it, packing, ms", fmt(blob.packMs, 1), "median of 5, before the run");
    row("loading one by id: read + unpack, median, ms", fmt(median(load), 1), goal(median(load), 50));
    row("  of it, readMeasurement, median, ms", fmt(median(read), 1), "random ids of the generated rows");
    row("  max of 20, ms", fmt(*std::max_element(load.begin(), load.end()), 1));
    row("compaction, s", fmt(compactSec, 1),
        isServer ? "VACUUM in place" : "VACUUM INTO + integrity check + rename");
    row("database size after compaction", sizeText(sizeAfter));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // tables appear as each back-end finishes, also in a log file
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: bench_database [--patients N] [--measurements M] [--backend sqlite|pg|both] [--dir D]\n");
        return 2;
    }
    const Options& o = *options;

    // A realistic blob: 3 min of MIT-BIH 100 lead 0 at 512 Hz, in 1 µV steps as a
    // converted recording arrives; noise or a flat line would compress unrealistically.
    const fs::path record = bench::defaultEcgOpenDir() / "mitdb" / "100";
    auto lead = bench::readLeadAtEngineRate(record, 0);
    // 180 s at 512 Hz gives 92160 samples; record 100 must yield at least that many after
    // resampling.
    const auto samples = static_cast<std::size_t>(std::lround(kRecordSec / kSamplePeriodSec));
    if (!lead.ok() || lead.value->mv.size() < samples) {
        std::fprintf(stderr, "Cannot read %s\n", record.c_str());
        return 1;
    }
    Blob blob;
    blob.samplesMv.assign(lead.value->mv.begin(), lead.value->mv.begin() + samples);
    // Rounds to 0.001 mV, e.g. 1.23456 becomes 1.235.
    for (double& v : blob.samplesMv) v = std::round(v * 1000.0) / 1000.0;
    std::vector<double> packMs;
    // The last of the five packs is kept as the blob, and the median of their times is reported.
    for (int r = 0; r < 5; ++r) {
        const auto t0 = Clock::now();
        auto packed = packCardiogram(blob.samplesMv, {CardiogramType::Double, 1.0, true, -1});
        packMs.push_back(ms(Clock::now() - t0));
        if (!packed.ok()) {
            std::fprintf(stderr, "Cannot pack the cardiogram: %s\n", packed.message.c_str());
            return 1;
        }
        blob.bytes = std::move(*packed.value);
    }
    blob.packMs = median(packMs);

    std::printf("Measurement database: %d patients, %d measurements; blob of %zu samples (3 min at 512 Hz), "
                "doubles + zlib: %zu bytes (%.0f %% of %zu)\n",
                o.patients, o.measurements, samples, blob.bytes.size(),
                100.0 * blob.bytes.size() / (samples * 8.0), samples * 8);
    std::printf("Load average at the start: %s\n", loadAverage().c_str());

    // The estimated bytes of all rows. The factor 2.2 covers the database plus a full copy for
    // compaction. E.g. a 150000-byte blob at 100000 measurements needs about 15.0 GB of rows, so
    // about 33 GB must be free.
    const double need = (blob.bytes.size() + 200.0) * o.measurements;
    // Each back-end's result is ORed in, so the exit code is 1 if either back-end fails.
    int rc = 0;
    if (o.backend != "pg") {
        // The process id keeps the files of concurrent runs apart. Afterwards the file and its
        // -wal, -shm and .tmp companions are removed whatever the result.
        const fs::path path = o.dir / ("bench-database-" + std::to_string(::getpid()) + ".db");
        if (enoughSpace(o.dir, static_cast<std::uintmax_t>(need * 2.2), "SQLite")) {
            rc |= runBackend("SQLite", path.string(), false, o, blob);
            std::error_code ec;
            for (const char* suffix : {"", "-wal", "-shm", ".tmp"}) fs::remove(path.string() + suffix, ec);
        }
    }
    if (o.backend != "sqlite") {
        const char* pg = std::getenv("TESSARYN_TEST_PG");
        const char* pgDir = std::getenv("TESSARYN_TEST_PG_DIR");
        if (!pg || !*pg) {
            std::printf("\nPostgreSQL skipped: TESSARYN_TEST_PG is not set (bench/database.sh starts a server)\n");
        } else if (!pgDir || enoughSpace(pgDir, static_cast<std::uintmax_t>(need * 2.2), "PostgreSQL")) {
            rc |= runBackend("PostgreSQL", pg, true, o, blob);
        }
    }
    std::printf("\nLoad average at the end: %s\n", loadAverage().c_str());
    return rc;
}
