/*
 * Moves measurements between stored forms and the TSignal model. Loading parses bytes, either a
 * .tsr image or a database cardiogram blob. It then hands the samples to loadStoredSignal, which
 * drives the model's BeginSignal, AppendSamples and FinishSignal in that order, and the loaders
 * then mark the result unchanged. Saving goes the other way: headerOf turns the model's identity
 * and start time back into a header, BuildFileImage gathers the model's arrays and R positions,
 * and saveToFile writes that image to disk. Start times cross between the header's calendar fields
 * and TDateTime day counts through toDateTime and fromDateTime.
 */
#include "analysis/core/signal/SignalFiles.h"

#include <QDate>

#include "analysis/core/files/Cardiogram.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace tessaryn {

namespace {

// Day zero of TDateTime: toDateTime counts days from it and fromDateTime adds them back.
const QDate kEpoch(1899, 12, 30);

// Each part is trimmed and its inner whitespace collapsed by simplified(), and blank parts are
// skipped, so no doubled or trailing blank appears; parts "X ", "" and " Y  Z" give "X Y Z".
std::string joinName(const TsrHeader& h) {
    std::string out;
    for (const std::string* part : {&h.lastName, &h.firstName, &h.secondName}) {
        const QString t = QString::fromStdString(*part).simplified();
        if (t.isEmpty()) continue;
        if (!out.empty()) out += ' ';
        out += t.toStdString();
    }
    return out;
}

// An absent header value becomes a null QVariant, the identity's form for "no value".
QVariant optionalInt(const std::optional<int>& v) { return v ? QVariant(*v) : QVariant(); }

// A null variant or one that does not convert to int gives nullopt, so headerOf leaves the header
// field absent instead of writing 0.
std::optional<int> intOf(const QVariant& v) {
    bool ok = false;
    const int i = v.toInt(&ok);
    if (v.isNull() || !ok) return std::nullopt;
    return i;
}

}  // namespace

// An invalid calendar date gives 0.0, which the model treats as "no start time" (HasSavableData
// and buildPrintData test for a value above 0). Example: 1900-01-01 12:00:00 is 2 days after the
// epoch plus 43200 / 86400, so 2.5.
TDateTime toDateTime(const TsrDateTime& t) {
    const QDate d(t.year, t.month, t.day);
    if (!d.isValid()) return 0.0;
    return static_cast<double>(kEpoch.daysTo(d)) + (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
}

// A non-finite value is treated as day zero. The day fraction is rounded to whole seconds; when
// rounding reaches 86400 (a fraction just below 1), it rolls into the next day at 00:00:00 instead
// of giving hour 24. Example: 2.5 gives floor 2, 43200 s, so 1900-01-01 12:00:00.
TsrDateTime fromDateTime(TDateTime t) {
    if (!std::isfinite(t)) t = 0.0;
    double days = std::floor(t);
    long long secs = std::llround((t - days) * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        days += 1.0;
    }
    const QDate d = kEpoch.addDays(static_cast<qint64>(days));
    return TsrDateTime{d.year(), d.month(), d.day(), static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                       static_cast<int>(secs % 60)};
}

// Zero-padded day.month.year hour:minute:second; 2.5 gives "01.01.1900 12:00:00", 19 characters
// inside the 40-byte buffer.
std::string dateTimeText(TDateTime t) {
    const TsrDateTime d = fromDateTime(t);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", d.day, d.month, d.year, d.hour, d.minute,
                  d.second);
    return buf;
}

// The duration is the sample count times the period, with no transient and the stored input mode;
// the result is decided by the begin and finish calls.
bool loadStoredSignal(TSignal& signal, std::span<const double> samplesMv, TDateTime start,
                      const std::string& caption, double samplePeriod) {
    const auto count = static_cast<std::int32_t>(samplesMv.size());
    if (!signal.BeginSignal(skStored, caption, 0.0, count * samplePeriod, samplePeriod, start, imStored)) return false;
    signal.AppendSamples(samplesMv.data(), count);
    return signal.FinishSignal();
}

bool loadStoredCardiogram(TSignal& signal, std::span<const std::uint8_t> blob, double samplePeriod,
                          TDateTime start, const std::string& caption) {
    // The period is checked before unpacking, so a bad period leaves the model untouched.
    if (!std::isfinite(samplePeriod) || samplePeriod <= 0.0) return false;
    CardiogramResult<Cardiogram> unpacked = unpackCardiogram(blob);
    if (!unpacked.ok() || unpacked.value->samplesMv.empty()) return false;
    std::vector<double>& mv = unpacked.value->samplesMv;
    // The period is compared in whole microseconds, so 0.001 matches despite floating-point error.
    // Keeping the even-indexed samples in place works because 2*i is never below i; 5 samples give
    // half 2 and keep samples 0 and 2. A one-sample blob ends empty and is rejected before the
    // model is touched.
    if (std::llround(samplePeriod * 1e6) == 1000) {
        const std::size_t half = mv.size() / 2;
        for (std::size_t i = 0; i < half; ++i) mv[i] = mv[2 * i];
        mv.resize(half);
        samplePeriod = 0.002;
        if (mv.empty()) return false;
    }
    if (!loadStoredSignal(signal, mv, start, caption, samplePeriod)) return false;
    // A freshly loaded measurement counts as unchanged, so IsUnsaved does not ask to save it
    // again.
    signal.setUnchanged(true);
    return true;
}

TLoadOutcome loadTsr(TSignal& signal, std::span<const std::uint8_t> bytes, const TTsrLoadOptions& options,
                     const std::string& fileName) {
    // Format errors share one message, truncated data has its own, an open failure names the file,
    // and any other error gets the generic text.
    TsrResult<TsrSignal> read = readTsr(bytes);
    if (!read.ok()) {
        switch (read.error) {
            case TsrError::BadMagic:
            case TsrError::TruncatedHeader:
            case TsrError::UnknownSampleType:
                return {false, "Неизвестный формат данных."};
            case TsrError::TruncatedData:
                return {false, "Неожиданный конец файла."};
            case TsrError::CannotOpen:
                return {false, "Не удаётся открыть файл " + fileName};
            default:
                return {false, "Ошибка"};
        }
    }
    TsrSignal& file = *read.value;
    // Runs before the header reference is taken and the samples are passed on, so both see
    // whatever it changes in the file.
    halveOneMsRate(file);
    const TsrHeader& h = file.header;
    // The birth date is read from the first ten characters as dd.MM.yyyy, and an unparseable one
    // stays null. The other branch clears the identity and also switches ClockAxis off.
    if (options.identityFromFile) {
        TSignalIdentity id;
        id.TabNum = optionalInt(h.personalNumber);
        id.PatientName = joinName(h);
        id.PatientClass = optionalInt(h.patientGroup);
        id.Sex = optionalInt(h.sex);
        if (h.birthDate) {
            const QDate b = QDate::fromString(QString::fromStdString(*h.birthDate).left(10), "dd.MM.yyyy");
            if (b.isValid()) id.BirthDate = b;
        }
        id.StateOfHealth = optionalInt(h.stateOfHealth);
        id.DayAttrib = optionalInt(h.dayAttribute);
        id.Stress = h.stressIndex;
        id.PatientComment = h.patientComment;
        id.MeasComment = h.measurementComment;
        signal.identity() = id;
    } else {
        signal.ClearIdentity();
    }
    const TDateTime start = toDateTime(h.start);
    const std::string& name = signal.identity().PatientName;
    // The caption is the patient name, or a fallback in the model's language, then " - " and the
    // start time as text.
    const std::string who = !name.empty() ? name : (signal.english() ? "Measurement from file" : "Измерение из файла");
    if (!loadStoredSignal(signal, file.samplesMv, start, who + " - " + dateTimeText(start), h.samplePeriodSec))
        return {false, "Ошибка"};
    signal.setUnchanged(true);
    return {true, {}};
}

// The whole file is read into memory before parsing. An open or read failure gives the cannot-open
// message with the path; any other error comes from loadTsr.
TLoadOutcome loadTsrFile(TSignal& signal, const std::filesystem::path& path, const TTsrLoadOptions& options) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {false, "Не удаётся открыть файл " + path.string()};
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return {false, "Не удаётся открыть файл " + path.string()};
    return loadTsr(signal, bytes, options, path.string());
}

// The joined name goes into lastName alone, with the first and second names empty; on load
// joinName skips the empty parts and returns a single-blank name unchanged.
TsrHeader headerOf(const TSignal& signal) {
    const TSignalIdentity& id = signal.identity();
    TsrHeader h;
    h.personalNumber = intOf(id.TabNum);
    h.lastName = id.PatientName;
    h.patientGroup = intOf(id.PatientClass);
    h.sex = intOf(id.Sex);
    // A birth date is written only when the variant is valid and non-null, so an absent date
    // leaves the header field absent.
    if (id.BirthDate.isValid() && !id.BirthDate.isNull())
        h.birthDate = id.BirthDate.toDate().toString("dd.MM.yyyy").toStdString();
    h.patientComment = id.PatientComment;
    h.stressIndex = id.Stress;
    h.stateOfHealth = intOf(id.StateOfHealth);
    h.dayAttribute = intOf(id.DayAttrib);
    h.measurementComment = id.MeasComment;
    h.start = fromDateTime(signal.StartTime());
    h.samplePeriodSec = signal.SamplePeriod();
    return h;
}

// Negative counts become 0. Raw and filtered spans use SamplesCount, and the processed span uses
// AnalysedCount. Each span is cut to its array's size, so a count ahead of the arrays never
// reaches past their end.
std::vector<std::uint8_t> BuildFileImage(const TSignal& signal, int filterIndex) {
    const strovel::TStreamData& d = signal.data();
    const auto received = static_cast<std::size_t>(std::max(0, d.SamplesCount));
    const auto processed = std::min(static_cast<std::size_t>(std::max(0, d.AnalysedCount)), d.Processed.size());
    std::vector<std::int32_t> rPositions;
    // R positions are copied from the first RRCount entries of the rhythm list.
    for (int k = 0; k < d.RRCount; ++k) rPositions.push_back(d.RRs[k].RPos);
    TSignalImageSource src;
    src.header = headerOf(signal);
    src.scaleMvPerUnit = signal.Scale();
    src.transientSec = signal.TransientSec();
    src.raw = std::span<const double>(d.Signal.data(), std::min(received, d.Signal.size()));
    src.filtered = std::span<const double>(d.Filtered.data(), std::min(received, d.Filtered.size()));
    src.processed = std::span<const double>(d.Processed.data(), processed);
    src.rPositions = rPositions;
    return buildFileImage(static_cast<TSaveFilter>(filterIndex), src);
}

// An empty image returns the no-data message before the file is opened, so an existing file is not
// truncated. A failed open or failed write leaves the stream false and gives the cannot-create
// message.
TLoadOutcome saveToFile(const TSignal& signal, const std::filesystem::path& path, int filterIndex) {
    const std::vector<std::uint8_t> image = BuildFileImage(signal, filterIndex);
    if (image.empty()) return {false, "Нет данных для сохранения"};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) return {false, "Не удаётся создать файл " + path.string()};
    return {true, {}};
}

}  // namespace tessaryn
