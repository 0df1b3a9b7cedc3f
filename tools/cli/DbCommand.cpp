/*
 * Carries out the db command. runDb picks a subcommand from the first positional argument and
 * checks its argument count and which options it may take. It then creates the Qt application
 * object and hands a Context to one run function. Each run function opens the SQLite file through
 * TDbConnection and turns any DbStatus into an exit code through exitCodeOf. Only list and show
 * print JSON, and only when asked. save loads a recording into a TSignal model and writes the
 * samples after the transient, together with the patient, in one transaction; show and export
 * rebuild a TSignal from a stored cardiogram through loadById.
 */
#include "tools/cli/DbCommand.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/core/db/DbMaintenance.h"
#include "analysis/core/db/MeasurementDb.h"
#include "analysis/core/db/TDbConnection.h"
#include "analysis/core/files/Cardiogram.h"
#include "analysis/core/signal/SignalFiles.h"
#include "analysis/core/signal/TSignal.h"
#include "tools/cli/InputSignal.h"
#include "tools/cli/Json.h"
#include "tools/cli/ModelSession.h"
#include "tools/ecgio/Resample.h"

namespace cli {

namespace {

namespace fs = std::filesystem;
using tessaryn::TDateTime;
using tessaryn::TSignal;

// On the non-.tsr path of save, a recording whose rate differs from this by 1e-9 Hz or more is
// resampled to it, so the stored sample period there is 1/512 s.
constexpr double kEngineRateHz = 512.0;  // the rate analyse feeds recordings at

// One row of kSubcommands. runDb finds a row by exact name and refuses the call unless exactly
// `arguments` positionals follow the subcommand name.
struct Subcommand {
    const char* name;
    std::size_t arguments;  // after the subcommand
    const char* shape;      // for the error on a wrong count
};

// The counts include the database path, so export takes DB, ID and OUT.tsr, which is 3. Options
// such as --patient are not counted.
constexpr Subcommand kSubcommands[] = {
    {"create", 1, "db create DB"},  {"save", 2, "db save DB FILE --patient \"LAST FIRST [SECOND]\""},
    {"list", 1, "db list DB"},      {"show", 2, "db show DB ID"},
    {"export", 3, "db export DB ID OUT.tsr"}, {"compact", 1, "db compact DB"},
};

// Shared by every run function. inv is a reference, so a Context must not outlive the Invocation
// that runDb received.
struct Context {
    const Invocation& inv;
    std::vector<std::string> args;  // after the subcommand
    bool english = false;
    bool json = false;
    std::string ini;
};

void errorLine(const std::string& message) { std::cerr << "tessaryn-cli: " << message << '\n'; }

// Bad input is what the user can correct on the command line or in the file named;
// the rest is a failure of the database or the machine.
int exitCodeOf(tessaryn::db::DbError e) {
    using tessaryn::db::DbError;
    // Any DbError not named below falls into default and counts as a failure (exit 1) rather than
    // bad input.
    switch (e) {
        case DbError::None: return kExitOk;
        case DbError::NotFound:
        case DbError::AlreadyExists:
        case DbError::NotADatabase:
        case DbError::AccessFormat:
        case DbError::MissingTables:
        case DbError::Unsupported:
        case DbError::InvalidValue:
        case DbError::NoRow:
            return kExitBadInput;
        default:
            return kExitFailure;
    }
}

// Prints the status message on standard error and returns the matching exit code, so callers can
// return its result directly.
int dbError(const tessaryn::db::DbStatus& s) {
    errorLine(s.message);
    return exitCodeOf(s.error);
}

// On failure this returns null and leaves the exit code in exitCode; on success exitCode is left
// untouched, so callers test the pointer, not the code.
std::unique_ptr<tessaryn::db::TDbConnection> openDb(const std::string& location, int& exitCode) {
    auto opened = tessaryn::db::TDbConnection::open(location);
    if (!opened.ok()) {
        exitCode = dbError(opened.status());
        return nullptr;
    }
    return std::move(*opened.value);
}

// The start time form of the database (days since 1899-12-30) for a local date-time.
TDateTime toDateTime(const QDateTime& t) {
    // Example: 1900-01-01 12:00 gives daysTo = 2 plus 43,200,000 ms / 86,400,000 = 0.5, which is
    // 2.5. The local wall-clock time is used as it is, with no time zone offset, to millisecond
    // precision.
    static const QDate epoch(1899, 12, 30);
    return static_cast<double>(epoch.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86'400'000.0;
}

// Whole seconds only, with no fraction or zone. The JSON start fields use this form, while the
// text output uses dateTimeText instead.
std::string isoDateTime(TDateTime t) {
    const tessaryn::TsrDateTime d = tessaryn::fromDateTime(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
    return buf;
}

// Empty for a null value or for one that does not convert to a valid date. Callers then print
// nothing, or write JSON null.
std::string dateText(const QVariant& date) {
    return date.isNull() || !date.toDate().isValid() ? std::string() : date.toDate().toString(Qt::ISODate).toStdString();
}

std::optional<std::int32_t> parseId(const std::string& text) {
    std::istringstream in(text);
    long long v = 0;
    in >> v;
    // Accepts only a whole string of decimal digits up to INT32_MAX. The first-character check
    // refuses a sign or a leading space, eof refuses trailing text such as "42 " or "42x", and the
    // stream fails on values beyond long long. Example: "007" gives 7, while "-1" and "+5" give
    // none.
    if (!in || !in.eof() || text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) ||
        v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// Scans the whole patient list, because the lookup is by key. A failed listing sets exitCode and
// returns none. A key with no row yields a default record instead, so show and export still go on.
std::optional<tessaryn::db::TPatientRec> findPatient(tessaryn::db::TDbConnection& c, std::int32_t key, int& exitCode) {
    const auto patients = tessaryn::db::listPatients(c);
    if (!patients.ok()) {
        exitCode = dbError(patients.status());
        return std::nullopt;
    }
    for (const auto& p : *patients.value)
        if (p.key == key) return p;
    return tessaryn::db::TPatientRec{};  // a measurement whose patient row is gone
}

// ---- create, compact ---------------------------------------------------------------

int runCreate(const Context& c) {
    // Any error status from createDatabase goes through dbError, which decides between exit 2 and
    // exit 1.
    const auto created = tessaryn::db::createDatabase(c.args[0]);
    if (!created.ok()) return dbError(created);
    std::cout << "Created " << c.args[0] << '\n';
    return kExitOk;
}

int runCompact(const Context& c) {
    const auto done = tessaryn::db::compact(c.args[0]);
    if (!done.ok()) return dbError(done);
    // The confirmation follows --english and is otherwise Russian; it is built from UTF-8 and
    // written back out as UTF-8.
    const QString text = QString::fromUtf8(c.english ? "Database \"%1\" is successfully optimized."
                                                     : "База данных \"%1\" успешно оптимизирована.")
                             .arg(QString::fromStdString(c.args[0]));
    std::cout << text.toStdString() << '\n';
    return kExitOk;
}

// ---- save ---------------------------------------------------------------------------

struct NewPatient {
    std::string last, first, second;
    // Null when --birth was not given. runSave then matches this patient whatever birth date is
    // stored.
    QVariant birth;  // QDate or null
};

// Returns none and puts a message in error for the first problem found. simplified() collapses
// runs of whitespace before the split, so "  Roe   Ann " gives two parts.
std::optional<NewPatient> readPatient(const Invocation& inv, std::string& error) {
    if (!inv.isSet("patient")) {
        error = "db save needs --patient \"LAST FIRST [SECOND]\"";
        return std::nullopt;
    }
    const QStringList parts =
        QString::fromStdString(inv.value("patient")).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Exactly two or three parts are accepted: a single name and a four-part value both give an
    // error.
    if (parts.size() < 2 || parts.size() > 3) {
        error = "--patient: give the last, first and optionally second name: " + inv.value("patient");
        return std::nullopt;
    }
    // The limit is compared with QString::size, which counts UTF-16 code units.
    for (const QString& p : parts)
        if (p.size() > tessaryn::db::kMaxNameLength) {
            error = "--patient: a name is longer than " + std::to_string(tessaryn::db::kMaxNameLength) +
                    " characters: " + p.toStdString();
            return std::nullopt;
        }
    NewPatient out{parts[0].toStdString(), parts[1].toStdString(), parts.size() > 2 ? parts[2].toStdString() : "", {}};
    if (inv.isSet("birth")) {
        const QString text = QString::fromStdString(inv.value("birth"));
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        // The length check demands the full ten-character form. Only a date after today is
        // refused, so today itself passes.
        if (!d.isValid() || text.size() != 10 || d > QDate::currentDate()) {
            error = "--birth: not a date YYYY-MM-DD in the past: " + inv.value("birth");
            return std::nullopt;
        }
        out.birth = d;
    }
    return out;
}

// The recording into the model as the program loads it: a .tsr through its file
// loader (its own start time, 1 ms halved), anything else at the engine's rate as a
// stored signal that starts now, the file holding no start time we read.
int loadRecording(TSignal& signal, const std::string& file, bool english) {
    // Every file goes through loadInput first, which checks that it has samples. A .tsr or .fpp is
    // then read a second time, by the program's own loader.
    const auto input = loadInput(file, 0);
    if (!input.signal) {
        errorLine(input.error);
        return kExitBadInput;
    }
    // The negated comparison also refuses a NaN rate.
    if (input.signal->mv.empty() || !(input.signal->rateHz > 0)) {
        errorLine(file + ": no samples to save");
        return kExitBadInput;
    }
    const std::string ext = fs::path(file).extension().string();
    // Only the extension decides the path. Here the file keeps its own start time and sample
    // period, and setUnchanged is called only on the other path.
    if (ext == ".tsr" || ext == ".fpp") {
        const auto loaded = tessaryn::loadTsrFile(signal, file);
        if (!loaded.ok) {
            errorLine(file + ": " + loaded.message);
            return kExitBadInput;
        }
        return kExitOk;
    }
    const InputSignal& in = *input.signal;
    // Example: a 360 Hz recording is resampled to 512 Hz, while one already at 512 Hz is used as
    // it is.
    const std::vector<double> samples =
        std::fabs(in.rateHz - kEngineRateHz) < 1e-9 ? in.mv : ecgio::resample(in.mv, in.rateHz, kEngineRateHz);
    // Taken once here, this time becomes both the stored start and the time in the caption.
    const TDateTime start = toDateTime(QDateTime::currentDateTime());
    const std::string caption =
        std::string(english ? "Measurement from file" : "Измерение из файла") + " - " + tessaryn::dateTimeText(start);
    // On this path the period passed is always 1/512 s, to match the samples prepared above.
    if (!tessaryn::loadStoredSignal(signal, samples, start, caption, 1.0 / kEngineRateHz)) {
        errorLine(file + ": the signal model refused the recording");
        return kExitFailure;
    }
    signal.setUnchanged(true);
    return kExitOk;
}

// The received samples after the transient, in mV: what the program hands to the
// database module.
std::vector<double> savedSamples(const TSignal& signal) {
    // Example: a transient of 5 s at 1/512 s per sample gives first = 2560, so samples 0 to 2559
    // are dropped. A negative result is clamped to 0, and a transient longer than the received
    // samples gives an empty vector.
    const auto first = static_cast<int>(std::lround(signal.TransientSec() / signal.SamplePeriod()));
    std::vector<double> mv;
    for (int i = std::max(0, first); i < signal.receivedCount(); ++i) mv.push_back(signal.rawMv(i));
    return mv;
}

// The checks run in order: the patient options first, then opening the database, then the engine
// and the recording. A bad --patient or --birth therefore fails before the database file is
// opened.
int runSave(const Context& c) {
    std::string error;
    const auto patient = readPatient(c.inv, error);
    if (!patient) return c.inv.inputError(error);

    int code = kExitOk;
    auto db = openDb(c.args[0], code);
    if (!db) return code;

    const auto engine = loadEngine(c.ini);
    // A missing engine is a failure (exit 1), not bad input.
    if (!engine) return kExitFailure;
    TSignal signal(engine, 0, c.english);
    // The engine is started before the recording is loaded into the model, the same order that
    // loadById keeps.
    signal.startEngine(0);
    if (const int loaded = loadRecording(signal, c.args[1], c.english); loaded != kExitOk) return loaded;

    const std::vector<double> mv = savedSamples(signal);
    // Reached when the transient covers the whole recording; nothing is written to the database
    // then.
    if (mv.empty()) {
        errorLine(c.args[1] + ": no samples after the transient to save");
        return kExitBadInput;
    }
    // Doubles: any recording comes back exactly as analysed, whatever its source's steps.
    const auto blob = tessaryn::packCardiogram(mv, {tessaryn::CardiogramType::Double, 1.0, true, -1});
    if (!blob.ok()) {
        errorLine("cannot pack the cardiogram: " + blob.message);
        return kExitFailure;
    }

    // The patient and the measurement are written together or not at all.
    tessaryn::db::TWriteTransaction tx(*db);
    // Nothing has been written yet at this point. Every return after it and before commit leaves
    // the transaction uncommitted.
    if (!tx.status().ok()) return dbError(tx.status());
    // Read after the transaction began, so the lookup and the possible insert below belong to the
    // same transaction.
    const auto patients = tessaryn::db::listPatients(*db);
    if (!patients.ok()) return dbError(patients.status());
    std::int32_t key = -1;
    // The first match wins. Names must be exactly equal, and the birth date matches when none was
    // given or when both dates are equal. A stored patient without a birth date never matches a
    // given one.
    for (const auto& p : *patients.value) {
        const bool sameNames = p.lastName == patient->last && p.firstName == patient->first &&
                               p.secondName == patient->second;
        const bool sameBirth = patient->birth.isNull() || (!p.birthDate.isNull() && p.birthDate.toDate() == patient->birth.toDate());
        if (sameNames && sameBirth) {
            key = p.key;
            break;
        }
    }
    // With no match, a new patient is added with only the names and the birth date set, and key
    // becomes the key that the insert returned.
    if (key < 0) {
        tessaryn::db::TPatientRec p;
        p.lastName = patient->last;
        p.firstName = patient->first;
        p.secondName = patient->second;
        p.birthDate = patient->birth;
        const auto inserted = tessaryn::db::insertPatient(*db, p);
        if (!inserted.ok()) return dbError(inserted.status());
        key = *inserted.value;
    }
    tessaryn::db::TNewMeasurement m;
    m.patientKey = key;
    // For a .tsr or .fpp this is the file's own start time; for anything else it is the moment of
    // saving set in loadRecording.
    m.start = signal.StartTime();
    m.samplePeriodSec = signal.SamplePeriod();
    m.cardiogram = std::move(*blob.value);
    const auto id = tessaryn::db::insertMeasurement(*db, m);
    if (!id.ok()) return dbError(id.status());
    // The id is printed only after the commit succeeds, so a printed id names a committed
    // measurement.
    if (const auto committed = tx.commit(); !committed.ok()) return dbError(committed);
    std::cout << *id.value << '\n';
    return kExitOk;
}

// ---- list ---------------------------------------------------------------------------

struct Listed {
    tessaryn::db::TMeasSummary summary;
    double samplePeriodSec = 0.0;
    // Empty when unpackCardiogram fails; the row is still listed.
    std::optional<double> durationSec;  // none when the blob cannot be read
};

// Each measurement is read in full only to count its samples. Any read error aborts the whole
// listing before anything is printed.
int runList(const Context& c) {
    int code = kExitOk;
    auto db = openDb(c.args[0], code);
    if (!db) return code;
    const auto patients = tessaryn::db::listPatients(*db);
    if (!patients.ok()) return dbError(patients.status());

    // perPatient[i] holds the measurements of the i-th patient, so both output forms walk the two
    // lists by the same index.
    std::vector<std::vector<Listed>> perPatient;
    for (const auto& p : *patients.value) {
        const auto rows = tessaryn::db::listMeasurements(*db, p.key);
        if (!rows.ok()) return dbError(rows.status());
        auto& out = perPatient.emplace_back();
        for (const auto& s : *rows.value) {
            // The list rows hold no blob; the duration needs the sample count of it.
            const auto full = tessaryn::db::readMeasurement(*db, s.id);
            if (!full.ok()) return dbError(full.status());
            Listed l{s, full.value->samplePeriodSec, std::nullopt};
            const auto unpacked = tessaryn::unpackCardiogram(full.value->cardiogram);
            // Example: 30,720 samples at 1/512 s give 60 s. An unpack failure leaves durationSec
            // empty instead of aborting the list.
            if (unpacked.ok()) l.durationSec = unpacked.value->samplesMv.size() * l.samplePeriodSec;
            out.push_back(l);
        }
    }

    if (c.json) {
        JsonWriter j(std::cout);
        j.beginObject().key("patients").beginArray();
        for (std::size_t i = 0; i < patients.value->size(); ++i) {
            const auto& p = (*patients.value)[i];
            j.beginObject();
            j.key("key").value(p.key);
            j.key("last_name").value(p.lastName);
            j.key("first_name").value(p.firstName);
            j.key("second_name").value(p.secondName);
            j.key("birth_date");
            // A missing or invalid birth date is written as JSON null, not as an empty string.
            if (const std::string b = dateText(p.birthDate); b.empty()) j.null(); else j.value(b);
            j.key("measurements").beginArray();
            for (const auto& l : perPatient[i]) {
                j.beginObject();
                j.key("id").value(l.summary.id);
                j.key("start").value(isoDateTime(l.summary.start));
                j.key("duration_s");
                if (l.durationSec) j.value(*l.durationSec); else j.null();
                j.key("sample_period_s").value(l.samplePeriodSec);
                j.endObject();
            }
            j.endArray().endObject();
        }
        j.endArray().endObject();
        std::cout << '\n';
        return kExitOk;
    }
    for (std::size_t i = 0; i < patients.value->size(); ++i) {
        const auto& p = (*patients.value)[i];
        std::cout << "Patient " << p.key << ": " << p.fullName();
        if (const std::string b = dateText(p.birthDate); !b.empty()) std::cout << ", born " << b;
        std::cout << '\n';
        for (const auto& l : perPatient[i]) {
            std::cout << "  " << l.summary.id << "  " << tessaryn::dateTimeText(l.summary.start) << "  ";
            // std::fixed with one decimal is set for the duration and reset to defaultfloat with
            // ten significant digits for the period. Stream flags persist, so each row sets both
            // again.
            if (l.durationSec)
                std::cout << std::fixed << std::setprecision(1) << *l.durationSec << " s";
            else
                std::cout << "unreadable cardiogram";
            std::cout << std::defaultfloat << std::setprecision(10) << "  " << l.samplePeriodSec << " s per sample\n";
        }
    }
    return kExitOk;
}

// ---- show, export -------------------------------------------------------------------

struct Loaded {
    tessaryn::db::TMeasRec row;
    tessaryn::db::TPatientRec patient;
};

// The measurement by id into the model, as the program loads one from the database.
int loadById(const Context& c, TSignal*& signalOut, std::unique_ptr<TSignal>& holder, Loaded& out) {
    // The id is checked before the database is opened, so a malformed id is bad input even when DB
    // does not exist.
    const auto id = parseId(c.args[1]);
    if (!id) return c.inv.inputError("not a measurement id: " + c.args[1]);
    int code = kExitOk;
    auto db = openDb(c.args[0], code);
    if (!db) return code;
    auto row = tessaryn::db::readMeasurement(*db, *id);
    if (!row.ok()) {
        // A missing row is bad input (exit 2) with its own message; any other read error goes
        // through dbError.
        if (row.error == tessaryn::db::DbError::NoRow) return c.inv.inputError("no measurement " + c.args[1] + " in " + c.args[0]);
        return dbError(row.status());
    }
    out.row = std::move(*row.value);
    const auto patient = findPatient(*db, out.row.patientKey, code);
    if (!patient) return code;
    out.patient = *patient;
    // The connection is closed once both rows are read; the model below is built without it.
    db.reset();

    const auto engine = loadEngine(c.ini);
    if (!engine) return kExitFailure;
    // holder owns the model and signalOut points into it, so the caller's holder must outlive
    // every use of that pointer.
    holder = std::make_unique<TSignal>(engine, 0, c.english);
    TSignal& signal = *holder;
    signal.startEngine(0);
    const std::string caption = out.row.patientName() + " - " + tessaryn::dateTimeText(out.row.start);
    if (!tessaryn::loadStoredCardiogram(signal, out.row.cardiogram, out.row.samplePeriodSec, out.row.start, caption)) {
        errorLine("the stored cardiogram of measurement " + c.args[1] + " cannot be read");
        return kExitFailure;
    }
    tessaryn::TSignalIdentity& who = signal.identity();
    who.PatientKey = out.row.patientKey;
    who.PatientName = out.row.patientName();
    who.TabNum = out.patient.tabNum;
    who.PatientClass = out.patient.classKey;
    who.Sex = out.patient.sex;
    who.BirthDate = out.patient.birthDate;
    who.PatientComment = out.patient.comment;
    who.StateOfHealth = out.row.stateOfHealth;
    who.DayAttrib = out.row.dayAttrib;
    // A null stress is stored in the model as 0.
    who.Stress = out.row.stress.isNull() ? 0 : out.row.stress.toInt();
    who.MeasComment = out.row.comment;
    signalOut = &signal;
    return kExitOk;
}

void nullableInt(JsonWriter& j, const QVariant& v) {
    // Null stays null in the JSON; anything else is written through toInt.
    if (v.isNull()) j.null(); else j.value(v.toInt());
}

int runShow(const Context& c) {
    TSignal* signal = nullptr;
    std::unique_ptr<TSignal> holder;
    Loaded m;
    if (const int code = loadById(c, signal, holder, m); code != kExitOk) return code;

    const auto& d = signal->data();
    const double meanRR = signal->meanRRIntervalMs();
    // Example: a mean RR of 800 ms gives 60,000 / 800 = 75 bpm. A mean of zero or less gives 0
    // instead of a division.
    const double heartRate = meanRR > 0 ? 60'000.0 / meanRR : 0.0;
    // Cycles that were neither accepted nor discarded.
    const int unclassified = d.CyclesCount - signal->goodCycles() - signal->discardedCycles();
    // Taken from the period the model was loaded with, so it matches the stored samplePeriodSec.
    const double rateHz = 1.0 / signal->SamplePeriod();

    if (c.json) {
        JsonWriter j(std::cout);
        j.beginObject();
        j.key("id").value(m.row.id);
        j.key("start").value(isoDateTime(m.row.start));
        j.key("sample_period_s").value(m.row.samplePeriodSec);
        j.key("comment").value(m.row.comment);
        j.key("stress");
        nullableInt(j, m.row.stress);
        j.key("state_of_health");
        nullableInt(j, m.row.stateOfHealth);
        j.key("day_attribute");
        nullableInt(j, m.row.dayAttrib);
        j.key("used_for_statistics").value(m.row.usedForStat);
        j.key("patient").beginObject();
        j.key("key").value(m.row.patientKey);
        j.key("last_name").value(m.row.lastName);
        j.key("first_name").value(m.row.firstName);
        j.key("second_name").value(m.row.secondName);
        j.key("birth_date");
        if (const std::string b = dateText(m.patient.birthDate); b.empty()) j.null(); else j.value(b);
        j.endObject();
        j.key("analysis").beginObject();
        j.key("rate_hz").value(rateHz);
        j.key("samples").value(d.SamplesCount);
        j.key("r_peaks").value(d.RRCount);
        j.key("r_peak_positions").beginArray();
        for (int k = 0; k < d.RRCount; ++k) j.value(d.RRs[k].RPos);
        j.endArray();
        j.key("cycles").value(d.CyclesCount);
        j.key("cycles_accepted").value(signal->goodCycles());
        j.key("cycles_discarded").value(signal->discardedCycles());
        j.key("reference_found").value(signal->referenceFound());
        j.key("mean_heart_rate_bpm").value(heartRate);
        j.endObject();
        j.endObject();
        std::cout << '\n';
        return kExitOk;
    }
    std::cout << "Measurement:     " << m.row.id << '\n'
              << "Patient:         " << m.row.patientName() << " (key " << m.row.patientKey;
    if (const std::string b = dateText(m.patient.birthDate); !b.empty()) std::cout << ", born " << b;
    std::cout << ")\n"
              << "Start:           " << tessaryn::dateTimeText(m.row.start) << '\n'
              << "Sample period:   " << std::setprecision(10) << m.row.samplePeriodSec << " s\n";
    if (!m.row.comment.empty()) std::cout << "Comment:         " << m.row.comment << '\n';
    // std::fixed with one decimal, set in the middle of the chain, applies to every later floating
    // value: the rate, the duration SamplesCount / rateHz and the heart rate.
    std::cout << "Statistics:      " << (m.row.usedForStat ? "used" : "excluded") << '\n'
              << std::fixed << std::setprecision(1)
              << "Samples:         " << d.SamplesCount << " at " << rateHz << " Hz (" << d.SamplesCount / rateHz
              << " s)\n"
              << "R peaks:         " << d.RRCount << '\n'
              << "Cycles:          " << d.CyclesCount << " (accepted " << signal->goodCycles() << ", discarded "
              << signal->discardedCycles() << ", unclassified " << unclassified << ")\n"
              << "Reference cycle: " << (signal->referenceFound() ? "found" : "not found") << '\n'
              << "Mean heart rate: " << heartRate << " bpm\n";
    return kExitOk;
}

int runExport(const Context& c) {
    TSignal* signal = nullptr;
    std::unique_ptr<TSignal> holder;
    Loaded m;
    if (const int code = loadById(c, signal, holder, m); code != kExitOk) return code;
    const fs::path out = c.args[2];
    // The file is written as .tsr whatever extension OUT carries.
    const auto saved = tessaryn::saveToFile(*signal, out, static_cast<int>(tessaryn::TSaveFilter::sfTsr));
    if (!saved.ok) {
        std::error_code ec;
        fs::remove(out, ec);  // no half-written file stays behind
        errorLine(saved.message);
        return kExitFailure;
    }
    // The count is receivedCount of the rebuilt model.
    std::cout << "Wrote " << out.string() << ": " << signal->receivedCount() << " samples\n";
    return kExitOk;
}

}  // namespace

// One option set serves every subcommand. The parser accepts each option for all of them, so runDb
// refuses --patient, --birth and --json where they do not apply.
void setUpDb(OptionSet& s) {
    s.argument("SUBCOMMAND", "create, save, list, show, export or compact.");
    s.argument("ARGUMENTS", "The database (an SQLite file) and what the subcommand needs.");
    s.value("patient", "\"LAST FIRST [SECOND]\"", "save: the patient, found by these names or added.");
    s.value("birth", "YYYY-MM-DD", "save: the patient's birth date (also matched when finding the patient).");
    s.flag("json", "list, show: print one JSON object.");
    s.flag("english", "Texts in English.");
    s.value("ini", "PATH", "The engine's settings file instead of MODULES/Strovel.ini.");
}

int runDb(const Invocation& inv) {
    // Every mistake is one line; `tessaryn-cli db --help` has the whole usage.
    if (inv.positional.empty()) return inv.inputError("db needs a subcommand; see tessaryn-cli db --help");
    const std::string name = inv.positional.front();
    const Subcommand* sub = nullptr;
    // An exact, case-sensitive match; each name appears once in kSubcommands.
    for (const auto& s : kSubcommands)
        if (name == s.name) sub = &s;
    if (!sub) return inv.inputError("unknown db subcommand " + name + "; see tessaryn-cli db --help");
    Context c{inv, {inv.positional.begin() + 1, inv.positional.end()}, inv.isSet("english"), inv.isSet("json"),
              inv.value("ini")};
    // Each subcommand takes at least one argument, so after this check args[0] is always the
    // database path.
    if (c.args.size() != sub->arguments) return inv.inputError(std::string("usage: tessaryn-cli ") + sub->shape);
    const bool save = name == "save";
    // Checked only after the argument count, so a wrong count is reported first.
    for (const char* option : {"patient", "birth"})
        if (!save && inv.isSet(option))
            return inv.inputError(std::string("--") + option + " applies to db save only");
    if (c.json && name != "list" && name != "show") return inv.inputError("--json applies to db list and db show only");

    // Qt's SQL drivers are plug-ins found through the application object.
    int qtArgc = 1;
    // QCoreApplication keeps references to argc and argv, so both are locals here and live, with
    // the app object, until runDb returns after every run function below.
    char* qtArgv[] = {inv.programPath, nullptr};
    QCoreApplication app(qtArgc, qtArgv);

    if (name == "create") return runCreate(c);
    if (save) return runSave(c);
    if (name == "list") return runList(c);
    if (name == "show") return runShow(c);
    if (name == "export") return runExport(c);
    // The only name that can still reach this point is compact, since the lookup above admitted
    // only the six table names.
    return runCompact(c);
}

}  // namespace cli
