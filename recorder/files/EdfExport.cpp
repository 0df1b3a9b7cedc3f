/*
 * Writes an ECG signal to an EDF+ file through edflib. ExportEdf first checks that the rate and
 * the scale fit EDF's 8-character header fields closely enough, and gathers the beats as
 * annotations. It then writes the samples, ten data records at a time, into a temporary file
 * beside the target. Samples outside the signal become the digital minimum, and TGapRuns turns
 * each run of them into an annotation. Beats and runs are merged by time and written, and the file
 * is closed and renamed onto the target. EdfAscii reduces header text to printable ASCII.
 */
#include "recorder/files/EdfExport.h"

#include "recorder/files/BsecRecordFile.h"

#include <edflib.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kelvor {
namespace {

// Real samples are clamped to at least one above this code, so a reader can tell a gap from a
// signal.
constexpr int kGapCode = -32768;  // the digital minimum: no signal
constexpr int kDigitalMax = 32767;
// Each read takes this many data records of every lead, so memory holds leads × 10 ×
// samples-per-record values.
constexpr std::int64_t kWindowRecords = 10;
constexpr int kMaxAnnotationSignals = 64;          // edflib's limit
constexpr std::size_t kMaxAnnotationText = 40;     // edflib cuts descriptions there
constexpr std::int64_t kMaxRecordBytes = 10 << 20;  // edflib's limit of one data record

// Cyrillic capitals А..Я in order, then the rest.
const char* const kCyrillic[32] = {"A", "B", "V", "G", "D", "E", "ZH", "Z", "I", "I", "K", "L", "M", "N", "O", "P",
                                   "R", "S", "T", "U", "F", "KH", "TS", "CH", "SH", "SHCH", "IE", "Y", "", "E", "IU", "IA"};

// Transliteration of one capital Cyrillic letter, or null when it is none.
const char* CyrillicCapital(char16_t c)
{
    // The 32 capitals from U+0410 to U+042F are contiguous, so the table is indexed by the offset
    // from U+0410.
    if (c >= 0x410 && c <= 0x42F)
        return kCyrillic[c - 0x410];
    switch (c) {
    case 0x401: return "E";   // Ё
    case 0x404: return "IE";  // Є
    case 0x406: return "I";   // І
    case 0x407: return "I";   // Ї
    case 0x490: return "G";   // Ґ
    default: return nullptr;
    }
}

char16_t CyrillicUpper(char16_t c)
{
    // а..я lie 0x20 above their capitals and ѐ..џ lie 0x50 above Ѐ..Џ, so subtraction gives the
    // capital. Any other character is returned as it is.
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    if (c == 0x491)
        return 0x490;
    return c;
}

// Shortest rounding of x to at most 8 characters that keeps most digits.
std::optional<std::string> Edf8(double x)
{
    // Tries 7 decimals down to 0 and keeps the first text of at most 8 characters once trailing
    // zeros are cut. -1234.56789 gives 11, 11, 11, 10 and 9 characters at 7 to 3 decimals, then
    // "-1234.57" at 2.
    for (int decimals = 7; decimals >= 0; --decimals) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
        std::string s = buf;
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0')
                s.pop_back();
            if (s.back() == '.')
                s.pop_back();
        }
        // A result of "0" or "-0" is refused. Fewer decimals can only round to zero again, so a
        // tiny value ends in nullopt.
        if (s.size() <= 8 && s != "0" && s != "-0")
            return s;
    }
    return std::nullopt;
}

// edflib prints a header number by cutting its digits, so it is handed the number
// one step beyond the text it should print.
double AwayFromZero(const std::string& text)
{
    const double v = std::strtod(text.c_str(), nullptr);
    return std::nextafter(v, v < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
}

bool ValidStart(const TDateRec& d, const TTimeRec& t)
{
    // EDF writes a two-digit year for 1985 to 2084. Any other start falls back to 01.01.1985.
    return IsValidDate(d) && d.Year >= 1985 && d.Year <= 2084 && t.Hour < 24 && t.Minute < 60 && t.Second < 60
           && t.Msec < 1000;
}

struct TAnnotation {
    std::int64_t Onset100us;
    std::int64_t Duration100us;  // -1: none
    std::string Text;
};

// Runs of samples without signal, as a set of leads, turned into annotations.
class TGapRuns {
public:
    // fMask starts with every lead present, so a gap at sample 0 opens a run on the first Step.
    TGapRuns(const std::vector<std::string>& names, double rate) : fNames(names), fRate(rate), fMask(names.size()) {}

    // Called once per sample with the gap flag of each lead. Only a change in the set closes the
    // current run and opens the next one at index. A run is therefore a stretch in which exactly
    // the same leads lack signal.
    void Step(std::int64_t index, const std::vector<bool>& mask)
    {
        if (mask == fMask)
            return;
        Close(index);
        fMask = mask;
        fStart = index;
    }
    void Close(std::int64_t index)
    {
        // A stretch in which no lead lacks signal gives no annotation.
        if (std::find(fMask.begin(), fMask.end(), true) == fMask.end())
            return;
        // Sample indices become units of 100 µs: at 250 Hz, index 500 gives 500 × 10000 / 250 =
        // 20000, which is 2 s.
        const std::int64_t onset = std::llround(double(fStart) * 10000.0 / fRate);
        const std::int64_t end = std::llround(double(index) * 10000.0 / fRate);
        Runs.push_back({onset, end - onset, Text()});
    }
    std::vector<TAnnotation> Runs;

private:
    std::string Text() const
    {
        if (std::find(fMask.begin(), fMask.end(), false) == fMask.end())
            return "No signal";
        std::string leads;
        int count = 0;
        for (std::size_t i = 0; i < fMask.size(); ++i)
            if (fMask[i]) {
                leads += (count++ ? "," : "") + fNames[i];
            }
        const std::string text = "No signal: " + leads;
        // A list longer than edflib keeps is replaced by a count, for example "No signal in 7
        // leads".
        return text.size() <= kMaxAnnotationText ? text : "No signal in " + std::to_string(count) + " leads";
    }
    std::vector<std::string> fNames;
    double fRate;
    std::vector<bool> fMask;
    std::int64_t fStart = 0;
};

// The output is written beside its final name and renamed when complete, so a
// failed or cancelled export leaves neither a partial file nor a damaged old one.
// The temporary file is made with the usual permissions (0666 less the umask), which
// the renamed file keeps.
class TPartFile {
public:
    explicit TPartFile(const std::filesystem::path& out)
    {
        // The file is made in the target's folder, so the final rename stays on one filesystem and
        // replaces the target in one step.
        const std::filesystem::path dir = out.has_parent_path() ? out.parent_path() : std::filesystem::path(".");
        static std::atomic<unsigned> counter{0};
        // The name joins the target name, the process id and a counter shared by all threads.
        // O_EXCL fails on an existing name, in which case the next counter value is tried, up to
        // 100 times. Any other error stops the loop and leaves Path empty.
        for (int attempt = 0; attempt < 100 && fPath.empty(); ++attempt) {
            const std::filesystem::path p = dir / ("." + out.filename().string() + ".part-" + std::to_string(::getpid())
                                                   + "-" + std::to_string(counter++));
            const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                fPath = p;
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    ~TPartFile()
    {
        // Keep clears fPath after a successful rename, so only an unfinished file is removed.
        if (!fPath.empty()) {
            std::error_code ec;
            std::filesystem::remove(fPath, ec);
        }
    }
    const std::filesystem::path& Path() const { return fPath; }
    bool Keep(const std::filesystem::path& out, std::string& error)
    {
        std::error_code ec;
        std::filesystem::rename(fPath, out, ec);
        if (ec) {
            error = "cannot write " + out.string() + ": " + ec.message();
            return false;
        }
        fPath.clear();
        return true;
    }

private:
    std::filesystem::path fPath;
};

// Owns the edflib handle, so every early return in ExportEdf closes it. Close sets H to -1 so the
// destructor does not close it again.
class TEdfHandle {
public:
    int H = -1;
    ~TEdfHandle()
    {
        if (H >= 0)
            edfclose_file(H);
    }
    int Close()
    {
        const int r = edfclose_file(H);
        H = -1;
        return r;
    }
};

std::string OpenError(int code)
{
    switch (code) {
    case EDFLIB_NO_SUCH_FILE_OR_DIRECTORY: return "no such folder or no permission to write";
    case EDFLIB_MAXFILES_REACHED: return "too many EDF files open";
    case EDFLIB_FILE_ALREADY_OPENED: return "the file is open already";
    case EDFLIB_NUMBER_OF_SIGNALS_INVALID: return "too many leads for EDF";
    default: return "edflib error " + std::to_string(code);
    }
}

void SetHeader(int h, const TEdfHeaderFields& fields, TEdfExportResult& result)
{
    if (fields.StartDate && ValidStart(*fields.StartDate, fields.StartTime)) {
        const TDateRec& d = *fields.StartDate;
        const TTimeRec& t = fields.StartTime;
        edf_set_startdatetime(h, d.Year, d.Month, d.Day, t.Hour, t.Minute, t.Second);
        // edflib takes the fraction of a second in units of 100 ns, so milliseconds are multiplied
        // by 10000.
        edf_set_subsecond_starttime(h, int(t.Msec) * 10000);
    } else {
        edf_set_startdatetime(h, 1985, 1, 1, 0, 0, 0);
        result.Warnings.push_back("the record's start time is not a date EDF can state; written as 01.01.1985 00:00:00");
    }
    if (const auto& p = fields.Patient) {
        const std::string name = EdfAscii(p->Name), code = EdfAscii(p->IdCode);
        if (!name.empty())
            edf_set_patientname(h, name.c_str());
        if (!code.empty())
            edf_set_patientcode(h, code.c_str());
        // An unnamed patient record is the recorder's blank: its zero would read as male.
        if ((!name.empty() || !code.empty()) && p->Gender <= 1)
            edf_set_gender(h, p->Gender == 0 ? 1 : 0);
        const TDateRec& b = p->BirthDate;
        // 1 January 1900 and dates outside 1800..3000 leave the birth date unset.
        if (IsValidDate(b) && !(b == TDateRec{1, 1, 1900}) && b.Year >= 1800 && b.Year <= 3000)
            edf_set_birthdate(h, b.Year, b.Month, b.Day);
        const std::string doctor = EdfAscii(p->Doctor);
        if (!doctor.empty())
            edf_set_technician(h, doctor.c_str());
    }
    if (const std::string e = EdfAscii(fields.Equipment); !e.empty())
        edf_set_equipment(h, e.c_str());
    if (const std::string a = EdfAscii(fields.AdminCode); !a.empty())
        edf_set_admincode(h, a.c_str());
}

std::string Number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string BeatText(const TBeat& b)
{
    if (b.Hr == 0)
        return "No beat";
    // Only the low 11 bits hold the rate. A beat with rate bits of zero but other bits set is
    // labelled "Beat".
    const int rate = b.Hr & 0x7FF;
    return rate ? "Beat HR " + std::to_string(rate) : "Beat";
}

}  // namespace

std::optional<TEdfScale> ChooseEdfScale(double unitsPerMv)
{
    if (!std::isfinite(unitsPerMv) || unitsPerMv <= 0)
        return std::nullopt;
    for (const auto& [unit, factor] : {std::pair<const char*, double>{"mV", 1.0}, {"uV", 1000.0}}) {
        const double lo = -32768.0 * factor / unitsPerMv, hi = 32767.0 * factor / unitsPerMv;
        const auto min = Edf8(lo), max = Edf8(hi);
        if (!min || !max)
            continue;
        const double step = factor / unitsPerMv;
        const double error = std::max(std::fabs(std::strtod(min->c_str(), nullptr) - lo),
                                      std::fabs(std::strtod(max->c_str(), nullptr) - hi))
                             / step;
        if (error <= 0.01)
            return TEdfScale{unit, *min, *max, error};
    }
    return std::nullopt;
}

std::optional<TEdfTiming> ChooseEdfTiming(double rateHz)
{
    if (!std::isfinite(rateHz) || rateHz <= 0)
        return std::nullopt;
    // Looks for the shortest whole-second record, up to 60 s, that holds a whole number of
    // samples. 250 Hz gives 250 samples in 1 s; 12.5 Hz needs 2 s for 25 samples. Durations are in
    // edflib's 10 µs units, so 1 s is 100000.
    for (int seconds = 1; seconds <= 60; ++seconds) {
        const double samples = rateHz * seconds;
        const double whole = std::round(samples);
        if (whole >= 1 && whole <= std::numeric_limits<int>::max() && std::fabs(samples - whole) <= 1e-9 * whole)
            return TEdfTiming{int(whole), seconds * 100000};
    }
    return std::nullopt;
}

std::string EdfAscii(std::string_view utf8)
{
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    std::string out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // Printable ASCII is kept, and control characters become spaces.
        if (u >= 0x20 && u < 0x7F) {
            out += char(u);
            continue;
        }
        if (u < 0x20 || u == 0x7F) {
            out += ' ';
            continue;
        }
        // A lowercase letter is looked up through its capital, and its transliteration is lowered
        // again. A capital with a multi-letter transliteration keeps only its first letter upper
        // when the next character is lowercase. So "Щука" gives "Shchuka", while "ЩУКА" gives
        // "SHCHUKA".
        const char16_t capital = CyrillicUpper(u);
        if (const char* t = CyrillicCapital(capital)) {
            std::string s = t;
            if (capital != u) {
                for (char& ch : s)
                    ch = char(std::tolower(static_cast<unsigned char>(ch)));
            } else if (s.size() > 1 && i + 1 < text.size() && text[i + 1].isLower()) {
                for (std::size_t k = 1; k < s.size(); ++k)
                    s[k] = char(std::tolower(static_cast<unsigned char>(s[k])));
            }
            out += s;
            continue;
        }
        // An accented letter keeps its base letter.
        const QString base = QString(c).normalized(QString::NormalizationForm_D);
        if (!base.isEmpty() && base[0].unicode() > 0x20 && base[0].unicode() < 0x7F && base[0].isLetter())
            out += char(base[0].unicode());
        else if (c.isHighSurrogate() && i + 1 < text.size()) {
            out += '?';
            ++i;
        } else
            out += '?';
    }
    // Text that is only spaces becomes empty, and SetHeader leaves such fields unset.
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> EdfLeadNames(const TEcgSignal& signal)
{
    static const char* const kMonopolar[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    std::vector<std::string> names;
    const bool monopolar = signal.EcgLeadSystem() == esMonopolar;
    for (int i = 0; i < signal.EcgChannelCount(); ++i)
        names.push_back(monopolar && i < 12 ? kMonopolar[i] : std::to_string(i + 1));
    return names;
}

TEdfExportResult ExportEdf(TEcgSignal& signal, const TEdfHeaderFields& fields, const std::filesystem::path& out,
                           const TEdfProgress& progress)
{
    TEdfExportResult result;
    const auto fail = [&result](std::string why) {
        result.Status = TEdfExportStatus::Failed;
        result.Error = std::move(why);
        return result;
    };
    const int leads = signal.EcgChannelCount();
    if (leads <= 0)
        return fail("the record holds no ECG signal");
    // edflib's signal limit also counts annotation signals, so room is kept for up to 64 of them.
    if (leads > EDFLIB_MAXSIGNALS - kMaxAnnotationSignals)
        return fail("the record has " + std::to_string(leads) + " leads, more than an EDF file takes");
    // Samples are counted from the signal's start time, and index 0 of the export is that start.
    const std::int64_t first = signal.EcgStartTime(), total = signal.EcgLength() - first;
    if (total <= 0)
        return fail("the record holds no samples");
    const double rate = signal.EcgMeasFreq();
    const auto timing = ChooseEdfTiming(rate);
    if (!timing)
        return fail("a rate of " + Number(rate) + " Hz gives no whole samples in a data record of up to 60 s");
    const auto scale = ChooseEdfScale(signal.OneMillivoltValue());
    if (!scale)
        return fail("a scale of " + Number(signal.OneMillivoltValue())
                    + " units per mV cannot be stated in an EDF header");
    const std::int64_t spr = timing->SamplesPerRecord;
    // Each record holds two bytes per sample per lead: 12 leads at 1000 Hz in 1 s records need
    // 24000 bytes.
    if (std::int64_t(leads) * spr * 2 > kMaxRecordBytes)
        return fail("a data record of " + std::to_string(leads) + " leads at " + Number(rate)
                    + " Hz exceeds EDF's 10 MB");
    // The count is rounded up, and the last record is padded. 1001 samples at 250 per record give
    // 5 records, with 249 samples of padding.
    const std::int64_t records = (total + spr - 1) / spr;
    const std::int64_t duration100us = std::int64_t(timing->Duration10us) / 10 * records;
    const std::vector<std::string> names = EdfLeadNames(signal);

    // Beats are few (a few per second) and edflib keeps every annotation until the
    // file is closed anyway; the signal is what is read window by window.
    std::vector<TAnnotation> beats;
    std::int64_t beatsOutside = 0;
    for (const TBeat& b : signal.GetBeatChannelBuf(0, std::numeric_limits<std::int32_t>::max())) {
        // Time × 10 is taken as the onset in 100 µs units. Beats before 0 or at or after the
        // padded end are counted and left out.
        if (b.Time < 0 || std::int64_t(b.Time) * 10 >= duration100us) {
            ++beatsOutside;
            continue;
        }
        beats.push_back({std::int64_t(b.Time) * 10, -1, BeatText(b)});
    }
    if (beatsOutside)
        result.Warnings.push_back(std::to_string(beatsOutside) + " beats lie outside the signal and are not written");
    // edflib stores one annotation per annotation signal and data record: room for
    // every beat and, beyond that, one run without signal per data record.
    const std::int64_t annotationSignals = std::clamp<std::int64_t>(
        (std::int64_t(beats.size()) + records - 1) / records + 1, 1, kMaxAnnotationSignals);
    const std::int64_t capacity = annotationSignals * records;
    // This can only happen when the 64-signal clamp applies. The beats at the end of the list are
    // dropped.
    if (std::int64_t(beats.size()) > capacity) {
        result.Warnings.push_back(std::to_string(std::int64_t(beats.size()) - capacity)
                                  + " beats do not fit the file's annotations and are not written");
        beats.resize(std::size_t(capacity));
    }

    TPartFile part(out);
    if (part.Path().empty())
        return fail("cannot write in the folder of " + out.string());
    TEdfHandle edf;
    edf.H = edfopen_file_writeonly(part.Path().c_str(), EDFLIB_FILETYPE_EDFPLUS, leads);
    if (edf.H < 0)
        return fail("cannot write " + out.string() + ": " + OpenError(edf.H));
    for (int s = 0; s < leads; ++s) {
        const std::string label = "ECG " + names[std::size_t(s)];
        // Each lead has spr samples per record. The physical limits go through AwayFromZero so
        // that the header prints the text chosen by ChooseEdfScale.
        if (edf_set_samplefrequency(edf.H, s, int(spr)) || edf_set_digital_maximum(edf.H, s, kDigitalMax)
            || edf_set_digital_minimum(edf.H, s, kGapCode)
            || edf_set_physical_maximum(edf.H, s, AwayFromZero(scale->PhysMax))
            || edf_set_physical_minimum(edf.H, s, AwayFromZero(scale->PhysMin))
            || edf_set_physical_dimension(edf.H, s, scale->Unit.c_str()) || edf_set_label(edf.H, s, label.c_str()))
            return fail("edflib refused the parameters of lead " + names[std::size_t(s)]);
    }
    // edflib's default record is one second, so the duration is set only for longer records.
    if (timing->Duration10us != 100000 && edf_set_datarecord_duration(edf.H, timing->Duration10us))
        return fail("edflib refused a data record of " + std::to_string(timing->Duration10us / 100000) + " s");
    if (edf_set_number_of_annotation_signals(edf.H, int(annotationSignals)))
        return fail("edflib refused " + std::to_string(annotationSignals) + " annotation signals");
    SetHeader(edf.H, fields, result);

    TGapRuns gaps(names, rate);
    std::int64_t raised = 0;
    const std::int64_t padded = records * spr;
    std::vector<std::vector<std::int32_t>> window(static_cast<std::size_t>(leads));
    std::vector<short> block(std::size_t(leads) * std::size_t(spr));
    std::vector<bool> mask(static_cast<std::size_t>(leads), false);
    for (std::int64_t at = 0; at < padded; at += kWindowRecords * spr) {
        const std::int64_t n = std::min(kWindowRecords * spr, padded - at);
        // Only the part inside the signal is read. The rest, which only the last window has, is
        // filled with the out-of-signal value, so the padding becomes a gap run.
        const std::int64_t inSignal = std::clamp<std::int64_t>(total - at, 0, n);
        for (int L = 0; L < leads; ++L) {
            auto& w = window[std::size_t(L)];
            w = signal.GetEcgChannelBuf(L, first + at, inSignal);
            w.resize(std::size_t(n), cOutOfSignalValue);  // the end of the last data record
        }
        for (std::int64_t r = 0; r < n; r += spr) {
            // The block is laid out lead by lead, with spr consecutive samples for each lead. This
            // is one data record of every signal for the block write.
            for (std::int64_t i = r; i < r + spr; ++i) {
                for (int L = 0; L < leads; ++L) {
                    const std::int32_t v = window[std::size_t(L)][std::size_t(i)];
                    const bool gap = v == cOutOfSignalValue;
                    mask[std::size_t(L)] = gap;
                    int d = gap ? kGapCode : std::clamp<std::int32_t>(v, kGapCode + 1, kDigitalMax);
                    raised += !gap && v <= kGapCode;
                    block[std::size_t(L * spr + (i - r))] = short(d);
                }
                // Runs are timed from the export's sample index, so onsets match the beat onsets
                // and the EDF start.
                gaps.Step(at + i, mask);
            }
            if (edf_blockwrite_digital_short_samples(edf.H, block.data()))
                return fail("cannot write " + out.string() + " (disk full?)");
        }
        // Only real samples are counted, so progress reaches exactly total.
        result.Samples += inSignal;
        if (progress && !progress(result.Samples, total)) {
            // Returning here closes the edflib handle and removes the temporary file through the
            // destructors, and the target is left untouched.
            result.Status = TEdfExportStatus::Cancelled;
            return result;
        }
    }
    // Closes the last run at the padded end, so a gap reaching the end includes the padding.
    gaps.Close(padded);
    if (raised)
        result.Warnings.push_back(std::to_string(raised)
                                  + " samples at the record's lowest value were written one unit higher, above the "
                                    "no-signal code");

    // Beats and runs without signal, in time order, as far as there is room.
    std::vector<TAnnotation>& runs = gaps.Runs;
    // Gap runs get the slots the beats leave. The latest runs beyond that are dropped.
    const std::int64_t room = capacity - std::int64_t(beats.size());
    if (std::int64_t(runs.size()) > room) {
        result.Warnings.push_back(std::to_string(std::int64_t(runs.size()) - room)
                                  + " runs without signal are not annotated (their samples still hold the no-signal code)");
        runs.resize(std::size_t(room));
    }
    std::vector<TAnnotation> all;
    // The runs are produced in time order, and the merge interleaves them with the beats by onset.
    std::merge(beats.begin(), beats.end(), runs.begin(), runs.end(), std::back_inserter(all),
               [](const TAnnotation& a, const TAnnotation& b) { return a.Onset100us < b.Onset100us; });
    for (const TAnnotation& a : all)
        if (edfwrite_annotation_utf8(edf.H, a.Onset100us, a.Duration100us, a.Text.c_str()))
            return fail("edflib refused an annotation");
    result.Annotations = std::int64_t(all.size());
    if (edf.Close())
        return fail("cannot complete " + out.string());
    // When the rename fails, Keep has already set the error text, and the temporary file is
    // removed on return.
    if (!part.Keep(out, result.Error))
        return result;
    result.Status = TEdfExportStatus::Done;
    return result;
}

TEdfExportResult ExportEdf(TBsecRecordFile& record, const std::filesystem::path& out, const TEdfProgress& progress)
{
    TEdfHeaderFields fields;
    const TRecordStartTime start = record.StartRecordTime();
    fields.StartDate = start.Date;
    fields.StartTime = start.Time;
    fields.Patient = record.PatientInfo();
    fields.Equipment = record.RecorderModel();
    // "SN" and the serial number are appended to the model, with no leading space when the model
    // is empty.
    if (!record.RecorderSerialNo().empty())
        fields.Equipment += (fields.Equipment.empty() ? "SN " : " SN ") + record.RecorderSerialNo();
    // A RecordId of 0 leaves the admin code empty, so SetHeader does not set it.
    if (record.RecordId())
        fields.AdminCode = std::to_string(record.RecordId());
    return ExportEdf(record, fields, out, progress);
}

}  // namespace kelvor
