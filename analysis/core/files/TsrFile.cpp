/*
 * Reads and writes the .tsr signal file. readTsr cuts the first 20 CR LF lines off the bytes and
 * decodes the Windows-1251 text fields into the header. It then checks start time, period, sample
 * type, scale, offset and count in that order, and converts the binary samples after the header to
 * mV. writeTsr checks the header numbers, writes the same 20 lines and stores each mV sample as a
 * byte, a 16-bit integer or a double. The file functions wrap these two with disk input and
 * output, and halveOneMsRate thins a loaded 1 ms signal to 2 ms.
 */
#include "analysis/core/files/TsrFile.h"
#include "platform/Text.h"

#include "analysis/core/files/Cp1251.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>

namespace tessaryn {
namespace {

constexpr std::string_view kMagic = "Tessaryn File v1";
constexpr int kHeaderLines = 20;
constexpr std::string_view kCrLf = "\r\n";

// An error result never holds a value, so ok() is false on it.
template <class T>
TsrResult<T> failure(TsrError error, std::string message)
{
    return {std::nullopt, error, std::move(message)};
}

// Header text quoted in an error message: decoded and kept short.
std::string quoted(std::string_view raw)
{
    // The cut is made at 40 raw bytes, which are 40 characters in Windows-1251. A longer text is
    // marked with "..." inside the quotes.
    constexpr std::size_t kMaxChars = 40;
    std::string text = cp1251ToUtf8(raw.substr(0, kMaxChars));
    return "'" + text + (raw.size() > kMaxChars ? "...'" : "'");
}

template <class Int>
std::optional<Int> parseInteger(std::string_view s)
{
    s = platform::trimBlanks(s);
    Int value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Blanks around the number are trimmed first. Trailing characters, an empty field or a value
    // out of range for Int give nullopt, so "12a" and "" are both rejected.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return value;
}

std::optional<int> parseNullableInteger(std::string_view s)
{
    return parseInteger<int>(s);  // "NULL" and anything else unparsable leave it unset
}

// Files were written on systems with either decimal separator.
std::optional<double> parseDecimal(std::string_view s)
{
    std::string text(platform::trimBlanks(s));
    // "0,002" becomes "0.002" before parsing.
    std::replace(text.begin(), text.end(), ',', '.');
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", and the isfinite test turns these away.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()
        || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<TsrDateTime> parseDateTime(std::string_view s)
{
    s = platform::trimBlanks(s);
    // The date and the time are split at the first space; a value without one is rejected.
    const auto space = s.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const auto splitThree = [](std::string_view part, char sep,
                               std::array<std::string_view, 3>& out) {
        for (int i = 0; i < 2; ++i) {
            const auto at = part.find(sep);
            if (at == std::string_view::npos)
                return false;
            out[i] = part.substr(0, at);
            part.remove_prefix(at + 1);
        }
        out[2] = part;
        return true;
    };
    // The writers put the locale's time separator between hour, minute and second:
    // ":" mostly, "." in some locales ("14.07.33").
    const std::string_view timeText = platform::trimBlanks(s.substr(space));
    // The time separator is the first non-digit of the time part. In "05.03.24 14.07.33" it is
    // '.', and the time splits into 14, 07 and 33.
    const auto separator = std::find_if(timeText.begin(), timeText.end(),
                                        [](char c) { return c < '0' || c > '9'; });
    std::array<std::string_view, 3> date, time;
    if (separator == timeText.end() || !splitThree(s.substr(0, space), '.', date)
        || !splitThree(timeText, *separator, time))
        return std::nullopt;
    std::array<int, 6> v{};
    for (int i = 0; i < 6; ++i) {
        const std::string_view field = i < 3 ? date[i] : time[i - 3];
        // A field longer than four characters is rejected before parsing, so every value fits an
        // int and is at most 9999.
        const auto n = field.size() <= 4 ? parseInteger<int>(field) : std::nullopt;
        if (!n || *n < 0)
            return std::nullopt;
        v[i] = *n;
    }
    // A two-digit year is taken as 20xx, so "24" gives 2024. Any year length other than 2 or 4 is
    // rejected, so "124" fails.
    if (date[2].size() == 2)
        v[2] += 2000;
    else if (date[2].size() != 4)
        return std::nullopt;
    TsrDateTime dt{v[2], v[1], v[0], v[3], v[4], v[5]};
    // year_month_day::ok rejects dates that do not exist, such as 30.02 or 29.02 of a non-leap
    // year.
    const std::chrono::year_month_day ymd{std::chrono::year(dt.year),
                                          std::chrono::month(static_cast<unsigned>(dt.month)),
                                          std::chrono::day(static_cast<unsigned>(dt.day))};
    if (!ymd.ok() || dt.hour > 23 || dt.minute > 59 || dt.second > 59)
        return std::nullopt;
    return dt;
}

std::optional<TsrSampleType> parseSampleType(std::string_view s)
{
    s = platform::trimBlanks(s);
    // An empty type line counts as double.
    if (s.empty() || s == "double")
        return TsrSampleType::Double;
    if (s == "byte")
        return TsrSampleType::Byte;
    if (s == "smallint")
        return TsrSampleType::SmallInt;
    return std::nullopt;
}

std::size_t sampleSize(TsrSampleType type)
{
    switch (type) {
    case TsrSampleType::Byte: return 1;
    case TsrSampleType::SmallInt: return 2;
    case TsrSampleType::Double: return 8;
    }
    // Reached only for a value outside the three enumerators.
    return 8;
}

std::uint16_t readU16Le(const std::uint8_t* p)
{
    // Little-endian: the bytes 18 FC give 0xFC18.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint64_t readU64Le(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    // Built from the last byte down, so p[0] ends in the lowest byte, which makes the value
    // little-endian.
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void appendU16Le(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void appendU64Le(std::vector<std::uint8_t>& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

double roundHalfEven(double x)
{
    const double r = std::round(x);  // halves away from zero
    // Only exact halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    // Every other value rounds as std::round does.
    if (std::fabs(x - std::trunc(x)) == 0.5)
        return 2.0 * std::round(x / 2.0);
    return r;
}

double toStoredUnits(double mV, const TsrHeader& h, double lo, double hi)
{
    // With a scale of 0.01 mV and offset 0, 1.0 mV is 100 units, and 3 mV is 300 units, which the
    // byte range clamps to 255. A NaN sample is stored as 0.
    const double units = (mV - h.offsetMv) / h.scaleMvPerUnit;
    if (std::isnan(units))
        return std::clamp(0.0, lo, hi);
    return std::clamp(roundHalfEven(units), lo, hi);
}

std::string formatDecimal(double v)
{
    std::array<char, 64> buf{};
    // Uses general format with 15 significant digits and always a dot, whatever the locale, so
    // 0.002 is written "0.002". A conversion error gives an empty string.
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v,
                                         std::chars_format::general, 15);
    return std::string(buf.data(), ec == std::errc() ? end : buf.data());
}

std::string zeroPadded(int v, int width)
{
    std::string s = std::to_string(v);
    // Pads with zeros on the left up to width, so (5, 2) gives "05". A longer number is left as it
    // is.
    return std::string(s.size() < static_cast<std::size_t>(width) ? width - s.size() : 0, '0') + s;
}

std::string nullableText(const std::optional<int>& v)
{
    // An unset value is written as "NULL", which the reader's integer parse turns back into unset.
    return v ? std::to_string(*v) : "NULL";
}

// A header line must not carry a line break of its own.
std::string headerText(std::string_view utf8)
{
    std::string text = utf8ToCp1251(utf8);
    // Turning CR and LF into spaces keeps the header at exactly 20 lines when it is read back.
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

}  // namespace

TsrResult<TsrSignal> readTsr(std::span<const std::uint8_t> bytes)
{
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::array<std::string_view, kHeaderLines> line;
    std::size_t pos = 0;
    for (int i = 0; i < kHeaderLines; ++i) {
        const auto end = all.find(kCrLf, pos);
        const bool badMagic = i == 0
            && (end == std::string_view::npos ? !all.starts_with(kMagic)
                                              : all.substr(0, end) != kMagic);
        if (badMagic)
            return failure<TsrSignal>(TsrError::BadMagic, "not a Tessaryn signal file (bad magic)");
        if (end == std::string_view::npos)
            return failure<TsrSignal>(TsrError::TruncatedHeader,
                                      "header ends after " + std::to_string(i) + " of "
                                          + std::to_string(kHeaderLines)
                                          + " CR LF terminated lines");
        // Each line is a view into bytes, without its CR LF.
        line[i] = all.substr(pos, end - pos);
        pos = end + kCrLf.size();
    }

    TsrSignal signal;
    TsrHeader& h = signal.header;
    h.personalNumber = parseNullableInteger(line[1]);
    h.lastName = cp1251ToUtf8(line[2]);
    h.firstName = cp1251ToUtf8(line[3]);
    h.secondName = cp1251ToUtf8(line[4]);
    h.patientGroup = parseNullableInteger(line[5]);
    h.sex = parseNullableInteger(line[6]);
    // Only "NULL" leaves birthDate unset; an empty line gives an empty string.
    if (platform::trimBlanks(line[7]) != "NULL")
        h.birthDate = cp1251ToUtf8(line[7]);
    h.patientComment = cp1251ToUtf8(line[8]);
    // stressIndex is not optional, so "NULL" or any text that cannot be parsed reads as 0.
    h.stressIndex = parseInteger<int>(line[9]).value_or(0);
    h.stateOfHealth = parseNullableInteger(line[10]);
    h.dayAttribute = parseNullableInteger(line[11]);
    h.measurementComment = cp1251ToUtf8(line[12]);

    // From here each check returns at its first failure, so the message names the first bad line.
    const auto start = parseDateTime(line[13]);
    if (!start)
        return failure<TsrSignal>(TsrError::BadStartTime,
                                  "header line 14: bad start date and time " + quoted(line[13]));
    h.start = *start;
    const auto period = parseDecimal(line[14]);
    if (!period || *period <= 0.0)
        return failure<TsrSignal>(TsrError::BadSamplePeriod,
                                  "header line 15: bad sample period " + quoted(line[14]));
    const double rateHz = 1.0 / *period;  // inf for a subnormal period: out of range too
    // A 0.002 s period is 500 Hz and passes; 0.1 s is 10 Hz and is rejected.
    if (!(rateHz >= kTsrMinRateHz && rateHz <= kTsrMaxRateHz))
        return failure<TsrSignal>(TsrError::BadSamplePeriod,
                                  "header line 15: sample period " + quoted(line[14])
                                      + " s is not of a rate within 50-20000 Hz");
    h.samplePeriodSec = *period;
    const auto type = parseSampleType(line[15]);
    if (!type)
        return failure<TsrSignal>(TsrError::UnknownSampleType,
                                  "header line 16: unknown sample type " + quoted(line[15]));
    h.sampleType = *type;
    const auto scale = parseDecimal(line[16]);
    if (!scale)
        return failure<TsrSignal>(TsrError::BadScale, "header line 17: bad scale " + quoted(line[16]));
    h.scaleMvPerUnit = *scale;
    const auto offset = parseDecimal(line[17]);
    if (!offset)
        return failure<TsrSignal>(TsrError::BadOffset, "header line 18: bad offset " + quoted(line[17]));
    h.offsetMv = *offset;
    // line[18], where writeTsr puts its "-----" line, is not read.
    const auto count = parseInteger<std::int64_t>(line[19]);
    if (!count)
        return failure<TsrSignal>(TsrError::BadSampleCount,
                                  "header line 20: bad sample count " + quoted(line[19]));
    if (*count < 0)
        return failure<TsrSignal>(TsrError::BadSampleCount,
                                  "header line 20: negative sample count " + std::to_string(*count));

    const std::size_t size = sampleSize(h.sampleType);
    // pos is just past the 20th CR LF, where the samples begin. A trailing partial sample is not
    // counted, so 17 smallint bytes give 8 samples; bytes beyond count are ignored.
    const std::size_t available = (bytes.size() - pos) / size;
    if (static_cast<std::uint64_t>(*count) > available)
        return failure<TsrSignal>(TsrError::TruncatedData,
                                  "file ends after " + std::to_string(available) + " of "
                                      + std::to_string(*count) + " samples");

    const auto n = static_cast<std::size_t>(*count);
    const std::uint8_t* data = bytes.data() + pos;
    signal.samplesMv.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = data + i * size;
        switch (h.sampleType) {
        case TsrSampleType::Byte:
            // Byte samples are unsigned, 0 to 255.
            signal.samplesMv[i] = p[0] * h.scaleMvPerUnit + h.offsetMv;
            break;
        case TsrSampleType::SmallInt:
            // Smallint samples are signed. The bytes 18 FC give -1000, which at 0.005 mV per unit
            // and offset 0 is -5 mV.
            signal.samplesMv[i] =
                static_cast<std::int16_t>(readU16Le(p)) * h.scaleMvPerUnit + h.offsetMv;
            break;
        case TsrSampleType::Double:
            // Double samples are taken as mV with scale and offset not applied.
            signal.samplesMv[i] = std::bit_cast<double>(readU64Le(p));
            break;
        }
    }
    return {std::move(signal), TsrError::None, {}};
}

TsrResult<TsrSignal> readTsrFile(const std::filesystem::path& path)
{
    // A device or pipe (a link to /dev/zero) might never end.
    std::error_code ec;
    // An error from the status query also counts as not a regular file.
    if (!std::filesystem::is_regular_file(path, ec))
        return failure<TsrSignal>(TsrError::CannotOpen, "cannot open '" + path.string() + "' (not a regular file)");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return failure<TsrSignal>(TsrError::CannotOpen, "cannot open '" + path.string() + "'");
    // The whole file is read into memory. Reaching the end sets only eof and fail, so bad()
    // reports a real read error.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (in.bad())
        return failure<TsrSignal>(TsrError::CannotOpen, "cannot read '" + path.string() + "'");
    return readTsr(bytes);
}

TsrResult<std::vector<std::uint8_t>> writeTsr(const TsrHeader& h, std::span<const double> samplesMv)
{
    using Bytes = std::vector<std::uint8_t>;
    // All checks come before any output. A zero scale is refused only for integer types, where it
    // is the divisor of toStoredUnits.
    if (!std::isfinite(h.samplePeriodSec) || h.samplePeriodSec <= 0.0)
        return failure<Bytes>(TsrError::BadSamplePeriod, "sample period must be positive and finite");
    const bool integerType = h.sampleType != TsrSampleType::Double;
    if (!std::isfinite(h.scaleMvPerUnit) || (integerType && h.scaleMvPerUnit == 0.0))
        return failure<Bytes>(TsrError::BadScale, "scale must be finite and, for integer samples, non-zero");
    if (!std::isfinite(h.offsetMv))
        return failure<Bytes>(TsrError::BadOffset, "offset must be finite");

    const TsrDateTime& t = h.start;
    const char* typeName = h.sampleType == TsrSampleType::Byte       ? "byte"
                         : h.sampleType == TsrSampleType::SmallInt ? "smallint"
                                                                    : "double";
    const std::array<std::string, kHeaderLines> lines = {
        std::string(kMagic),
        nullableText(h.personalNumber),
        headerText(h.lastName),
        headerText(h.firstName),
        headerText(h.secondName),
        nullableText(h.patientGroup),
        nullableText(h.sex),
        h.birthDate ? headerText(*h.birthDate) : "NULL",
        headerText(h.patientComment),
        std::to_string(h.stressIndex),
        nullableText(h.stateOfHealth),
        nullableText(h.dayAttribute),
        headerText(h.measurementComment),
        zeroPadded(t.day, 2) + "." + zeroPadded(t.month, 2) + "." + zeroPadded(t.year, 4) + " "
            + zeroPadded(t.hour, 2) + ":" + zeroPadded(t.minute, 2) + ":" + zeroPadded(t.second, 2),
        formatDecimal(h.samplePeriodSec),
        typeName,
        formatDecimal(h.scaleMvPerUnit),
        formatDecimal(h.offsetMv),
        "-----",
        std::to_string(samplesMv.size()),
    };

    Bytes out;
    out.reserve(512 + samplesMv.size() * sampleSize(h.sampleType));
    for (const std::string& l : lines) {
        out.insert(out.end(), l.begin(), l.end());
        out.insert(out.end(), kCrLf.begin(), kCrLf.end());
    }
    for (double mV : samplesMv) {
        switch (h.sampleType) {
        case TsrSampleType::Byte:
            // Example: 1.0 mV at scale 0.01 and offset 0 is stored as byte 100.
            out.push_back(static_cast<std::uint8_t>(toStoredUnits(mV, h, 0.0, 255.0)));
            break;
        case TsrSampleType::SmallInt:
            appendU16Le(out, static_cast<std::uint16_t>(
                                 static_cast<std::int16_t>(toStoredUnits(mV, h, -32768.0, 32767.0))));
            break;
        case TsrSampleType::Double:
            // Double samples are stored bit for bit, with scale and offset not applied.
            appendU64Le(out, std::bit_cast<std::uint64_t>(mV));
            break;
        }
    }
    return {std::move(out), TsrError::None, {}};
}

TsrResult<bool> writeTsrFile(const std::filesystem::path& path, const TsrHeader& header,
                             std::span<const double> samplesMv)
{
    auto bytes = writeTsr(header, samplesMv);
    if (!bytes.ok())
        return failure<bool>(bytes.error, bytes.message);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes.value->data()),
                  static_cast<std::streamsize>(bytes.value->size()));
    // This one test covers both a failed open and a failed write. When only the write fails, the
    // file has already been truncated.
    if (!out)
        return failure<bool>(TsrError::CannotWrite, "cannot write '" + path.string() + "'");
    return {true, TsrError::None, {}};
}

void halveOneMsRate(TsrSignal& signal)
{
    // The period must round to 1000 µs: 0.0010004 s passes, 0.0011 s does not.
    if (std::llround(signal.header.samplePeriodSec * 1e6) != 1000)
        return;
    auto& s = signal.samplesMv;
    const std::size_t half = s.size() / 2;
    // The decimation works in place, since s[2i] with 2i ≥ i is read before anything writes there.
    // half is size / 2, so an odd count drops the last sample: 5 samples keep indices 0 and 2.
    for (std::size_t i = 0; i < half; ++i)
        s[i] = s[2 * i];
    s.resize(half);
    // The period becomes exactly 0.002 s, whatever its rounding error was before.
    signal.header.samplePeriodSec = 0.002;
}

}  // namespace tessaryn
