/*
 * Parses WFDB header text and reads single-segment records whose signals are stored in format 212
 * or 16. parseWfdbHeader takes the first non-comment line as the record line and the lines after
 * it as signal specifications, up to the declared count. readWfdbRecord reads the header beside
 * the record path and groups signals by the file that holds them. It decodes each file's
 * interleaved frames into raw ADC values, then converts every sample to physical units using that
 * signal's baseline, gain and units.
 */
#include "tools/ecgio/WfdbRecord.h"
#include "platform/Text.h"

#include "tools/ecgio/FileBytes.h"
#include "tools/ecgio/SampleRate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace ecgio {
namespace {

// Gain used when the header gives 0, matching the default in WfdbSignalInfo.
constexpr double kDefaultGain = 200.0;

// Splits off the next whitespace-separated field; `rest` keeps what follows.
std::string_view nextField(std::string_view& rest)
{
    // The field ends at the first space or tab. When none is left, rest becomes empty, so every
    // later call returns an empty field, which callers read as "not given".
    rest = platform::trimBlanks(rest);
    const auto end = rest.find_first_of(" \t");
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    return field;
}

template <class Number>
std::optional<Number> parseNumber(std::string_view s)
{
    Number value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be the number: "200abc" or an empty string is refused, where a bare
    // from_chars would accept the prefix.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::string quote(std::string_view s)
{
    return "'" + std::string(s) + "'";
}

std::string numberText(double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

// A signal file is named by the header and read from the header's folder: a bare
// file name only, so that a header cannot send the reader to another folder or to
// a device.
bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\\') == std::string_view::npos;
}

// "fs[/counter[(base)]]"
bool parseFrequency(std::string_view field, WfdbHeader& h)
{
    const auto slash = field.find('/');
    // E.g. "360/720(0)" gives fsHz 360 and counter frequency 720; the base in parentheses is
    // dropped without being parsed.
    const auto fs = parseNumber<double>(field.substr(0, slash));
    if (!fs || !std::isfinite(*fs) || *fs <= 0.0)
        return false;
    h.fsHz = *fs;
    if (slash != std::string_view::npos) {
        std::string_view counter = field.substr(slash + 1);
        counter = counter.substr(0, counter.find('('));
        const auto cf = parseNumber<double>(counter);
        if (!cf || !std::isfinite(*cf) || *cf <= 0.0)
            return false;
        h.counterFrequencyHz = *cf;
    }
    return true;
}

// "format[xspf][:skew][+offset]"
bool parseFormat(std::string_view field, WfdbSignalInfo& s, std::string& error)
{
    // E.g. "212+1024" gives format 212 and byte offset 1024. Skew (":n") and "x1" values are
    // checked for form but otherwise dropped.
    const auto digitsEnd = field.find_first_not_of("0123456789");
    const auto format = parseNumber<int>(field.substr(0, digitsEnd));
    if (!format)
        return false;
    s.format = *format;
    std::string_view rest = digitsEnd == std::string_view::npos ? std::string_view{} : field.substr(digitsEnd);
    while (!rest.empty()) {
        const char tag = rest.front();
        rest.remove_prefix(1);
        // Each tag's value runs up to the next tag character, so tags may come in any order; a
        // repeated "+" keeps the last offset.
        const auto end = rest.find_first_of("x:+");
        const auto value = parseNumber<std::int64_t>(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
        if (!value || *value < 0)
            return false;
        // Only an "x" value above 1 sets its own message. Every other failure leaves error empty,
        // so the caller reports a generic bad format.
        if (tag == 'x' && *value > 1) {
            error = "multiple samples per frame are not supported";
            return false;
        }
        if (tag == '+')
            s.byteOffset = *value;
        else if (tag != 'x' && tag != ':')
            return false;
    }
    return true;
}

// "gain[(baseline)][/units]"
bool parseGain(std::string_view field, WfdbSignalInfo& s, bool& baselineGiven)
{
    const auto slash = field.find('/');
    if (slash != std::string_view::npos) {
        s.units = std::string(field.substr(slash + 1));
        field = field.substr(0, slash);
    }
    const auto paren = field.find('(');
    if (paren != std::string_view::npos) {
        // E.g. "200(1024)/mV": units "mV" are split off first, then baseline 1024 is read, leaving
        // gain "200".
        if (field.back() != ')')
            return false;
        const auto baseline = parseNumber<int>(field.substr(paren + 1, field.size() - paren - 2));
        if (!baseline)
            return false;
        s.baseline = *baseline;
        baselineGiven = true;
        field = field.substr(0, paren);
    }
    const auto gain = parseNumber<double>(field);
    if (!gain || !std::isfinite(*gain))
        return false;
    s.gain = *gain == 0.0 ? kDefaultGain : *gain;
    return true;
}

Result<WfdbSignalInfo> parseSignalLine(std::string_view line, std::size_t index)
{
    const std::string where = "header signal line " + std::to_string(index + 1) + ": ";
    const auto bad = [&](std::string_view what, std::string_view field) {
        return Result<WfdbSignalInfo>::failure(where + "bad " + std::string(what) + " " + quote(field));
    };
    WfdbSignalInfo s;
    std::string_view rest = line;
    s.fileName = std::string(nextField(rest));
    const std::string_view format = nextField(rest);
    std::string formatError;
    if (format.empty())
        return Result<WfdbSignalInfo>::failure(where + "no signal format");
    if (!parseFormat(format, s, formatError))
        return formatError.empty() ? bad("format", format)
                                   : Result<WfdbSignalInfo>::failure(where + formatError);

    bool baselineGiven = false;
    if (const auto gain = nextField(rest); !gain.empty() && !parseGain(gain, s, baselineGiven))
        return bad("gain", gain);
    // Fields are positional: resolution, ADC zero, initial value, checksum, block size, then free
    // text. Once one is absent every later one is absent too, so the defaults stay.
    if (const auto f = nextField(rest); !f.empty()) {
        const auto v = parseNumber<int>(f);
        if (!v)
            return bad("ADC resolution", f);
        s.adcResolutionBits = *v;
    }
    if (const auto f = nextField(rest); !f.empty()) {
        const auto v = parseNumber<int>(f);
        if (!v)
            return bad("ADC zero", f);
        s.adcZero = *v;
    }
    // This must run after the ADC zero is parsed. Without an explicit "(baseline)" the baseline
    // equals adcZero, which is still 0 if that field was absent.
    if (!baselineGiven)
        s.baseline = s.adcZero;
    if (const auto f = nextField(rest); !f.empty()) {
        if (!(s.initialValue = parseNumber<int>(f)))
            return bad("initial value", f);
    }
    if (const auto f = nextField(rest); !f.empty()) {
        if (!(s.checksum = parseNumber<int>(f)))
            return bad("checksum", f);
    }
    // The block size is validated but not stored.
    if (const auto f = nextField(rest); !f.empty() && !parseNumber<int>(f))
        return bad("block size", f);
    // Whatever follows the block size, trimmed at both ends, becomes the description.
    s.description = std::string(platform::trimBlanks(rest));
    return {std::move(s), {}};
}

// Factor from the header's units to millivolts. Any units not listed, mV and unknown ones
// included, get factor 1 and stay unscaled.
double unitsToMv(const std::string& units)
{
    if (units == "V")
        return 1000.0;
    if (units == "uV" || units == "\xC2\xB5V" || units == "\xCE\xBCV")  // u, micro sign, mu
        return 0.001;
    return 1.0;
}

int signExtend12(int v)
{
    // Reads a 12-bit two's-complement value: 0x800 through 0xFFF map to -2048 through -1, so 0xFFF
    // gives -1.
    return (v & 0x800) ? v - 0x1000 : v;
}

// Signals stored in one file, in header order; that order is also their order within each frame.
struct SignalGroup {
    std::string fileName;
    std::vector<std::size_t> signals;
};

std::vector<SignalGroup> groupByFile(const WfdbHeader& h)
{
    // Groups keep the order in which file names first appear.
    std::vector<SignalGroup> groups;
    for (std::size_t i = 0; i < h.signals.size(); ++i) {
        const std::string& name = h.signals[i].fileName;
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const SignalGroup& g) { return g.fileName == name; });
        if (it == groups.end())
            groups.push_back({name, {i}});
        else
            it->signals.push_back(i);
    }
    return groups;
}

// Reads one signal file into `adc[signal]`; `frames` is the header's sample count
// when it has one, otherwise whatever the file holds. Only the bytes the samples
// need are read.
std::optional<std::string> readGroup(const std::filesystem::path& dir, const WfdbHeader& h,
                                     const SignalGroup& group, std::optional<std::int64_t> frames,
                                     std::vector<std::vector<int>>& adc)
{
    // group.signals is never empty, because groupByFile creates each group with its first signal.
    const WfdbSignalInfo& first = h.signals[group.signals.front()];
    for (std::size_t index : group.signals) {
        if (h.signals[index].format != first.format)
            return "signals in " + group.fileName + " have different formats";
    }
    if (first.format != 212 && first.format != 16)
        return "signal file " + quote(group.fileName) + ": unsupported format "
             + std::to_string(first.format) + " (formats 212 and 16 are read)";
    if (!isPlainFileName(group.fileName))
        return "signal file " + quote(group.fileName)
             + " is not a file name in the header's folder";

    const std::filesystem::path path = dir / group.fileName;
    std::error_code ec;
    const bool regular = std::filesystem::is_regular_file(path, ec);
    const std::uintmax_t size = regular ? std::filesystem::file_size(path, ec) : 0;
    if (!regular || ec)
        return "cannot open signal file '" + path.string() + "' (not a regular file)";
    // The first signal's byte offset is used for the whole file.
    const auto offset = static_cast<std::uint64_t>(first.byteOffset);
    const std::uint64_t available = size > offset ? size - offset : 0;
    const std::uint64_t width = group.signals.size();
    // Samples the file can hold: two per three bytes in 212, one per two bytes in 16.
    const std::uint64_t capacity = first.format == 212 ? available / 3 * 2 + (available % 3 == 2 ? 1 : 0)
                                                       : available / 2;
    // A partial frame at the end is not counted: 5 samples across 2 signals give 2 frames.
    const std::uint64_t framesHeld = capacity / width;
    const std::uint64_t wanted = frames ? static_cast<std::uint64_t>(*frames) : framesHeld;
    if (wanted > framesHeld)
        return "signal file " + group.fileName + " holds " + std::to_string(framesHeld) + " of "
             + std::to_string(wanted) + " samples";

    const std::uint64_t total = wanted * width;
    // Format 212 takes 1.5 bytes per sample, rounded up: 5 samples need (15 + 1) / 2 = 8 bytes.
    const std::uint64_t needed = first.format == 212 ? (total * 3 + 1) / 2 : total * 2;
    const auto bytes = readFileBytes(path, offset, needed);
    // Getting fewer bytes than the size check allowed for, or a failed read, ends with an error
    // instead of decoding past the data.
    if (!bytes || bytes->size() < needed)
        return "cannot read signal file '" + path.string() + "'";

    const std::uint8_t* data = bytes->data();
    for (std::size_t index : group.signals)
        adc[index].resize(wanted);
    for (std::uint64_t k = 0; k < total; ++k) {
        int v = 0;
        if (first.format == 212) {
            // Each 3-byte triplet packs two 12-bit samples. The first uses byte 0 plus the low
            // nibble of byte 1; the second uses byte 2 plus the high nibble of byte 1.
            const std::uint8_t* p = data + 3 * (k / 2);
            v = signExtend12(k % 2 == 0 ? p[0] | ((p[1] & 0x0F) << 8) : p[2] | ((p[1] & 0xF0) << 4));
        } else {
            const std::uint8_t* p = data + 2 * k;
            v = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
        }
        // Sample k belongs to signal k % width at frame k / width: with 2 signals, k = 5 is the
        // second signal's third sample.
        adc[group.signals[k % width]][k / width] = v;
    }
    return std::nullopt;
}

}  // namespace

Result<WfdbHeader> parseWfdbHeader(std::string_view text)
{
    WfdbHeader h;
    bool haveRecordLine = false;
    std::size_t declaredSignals = 0;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        const std::string_view line = platform::trimBlanks(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (line.empty())
            continue;
        // "#" lines are kept as comments wherever they appear, even before the record line, with
        // only the "#" removed.
        if (line.front() == '#') {
            h.comments.emplace_back(line.substr(1));
            continue;
        }
        if (!haveRecordLine) {
            std::string_view rest = line;
            const std::string_view name = nextField(rest);
            // A record name containing "/" names a multi-segment record. It is refused before any
            // signal line is read.
            if (name.find('/') != std::string_view::npos)
                return Result<WfdbHeader>::failure("multi-segment record " + quote(name)
                                                   + " is not supported");
            h.recordName = std::string(name);
            const std::string_view count = nextField(rest);
            const auto n = parseNumber<int>(count);
            if (!n || *n < 0)
                return Result<WfdbHeader>::failure("header record line: bad signal count " + quote(count));
            declaredSignals = static_cast<std::size_t>(*n);
            // A missing frequency leaves the 250 Hz default from WfdbHeader, which then passes the
            // range check below.
            if (const auto fs = nextField(rest); !fs.empty() && !parseFrequency(fs, h))
                return Result<WfdbHeader>::failure("header record line: bad sampling frequency "
                                                   + quote(fs));
            if (!isEcgSampleRate(h.fsHz))
                return Result<WfdbHeader>::failure("header record line: sampling frequency "
                                                   + numberText(h.fsHz)
                                                   + " Hz is outside the 50-20000 Hz of an ECG");
            if (const auto samples = nextField(rest); !samples.empty()) {
                h.sampleCount = parseNumber<std::int64_t>(samples);
                if (!h.sampleCount || *h.sampleCount < 0)
                    return Result<WfdbHeader>::failure("header record line: bad sample count "
                                                       + quote(samples));
            }
            haveRecordLine = true;
        } else if (h.signals.size() < declaredSignals) {
            auto signal = parseSignalLine(line, h.signals.size());
            if (!signal.ok())
                return Result<WfdbHeader>::failure(signal.error);
            h.signals.push_back(std::move(*signal.value));
        }
    }
    if (!haveRecordLine)
        return Result<WfdbHeader>::failure("header has no record line");
    // Fewer signal lines than declared is an error. A count of 0 gives a header with no signals,
    // which readWfdbRecord turns into an empty record.
    if (h.signals.size() < declaredSignals)
        return Result<WfdbHeader>::failure("header declares " + std::to_string(declaredSignals)
                                           + " signals but describes "
                                           + std::to_string(h.signals.size()));
    return {std::move(h), {}};
}

Result<WfdbHeader> readWfdbHeader(const std::filesystem::path& recordPath)
{
    std::filesystem::path headerPath = recordPath;
    // "+=" appends to the last path component, so ".../100" becomes ".../100.hea" even if the name
    // already contains a dot.
    headerPath += ".hea";
    const auto text = readFileBytes(headerPath);
    if (!text)
        return Result<WfdbHeader>::failure("cannot open header '" + headerPath.string() + "'");
    // The bytes are handed to the parser as text without any character decoding.
    auto header = parseWfdbHeader(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    if (!header.ok())
        header.error = headerPath.filename().string() + ": " + header.error;
    return header;
}

Result<WfdbRecord> readWfdbRecord(const std::filesystem::path& recordPath)
{
    auto header = readWfdbHeader(recordPath);
    if (!header.ok())
        return Result<WfdbRecord>::failure(header.error);

    // From here on record owns the header, and h refers into it.
    WfdbRecord record{std::move(*header.value), {}};
    const WfdbHeader& h = record.header;
    std::vector<std::vector<int>> adc(h.signals.size());
    for (const SignalGroup& group : groupByFile(h)) {
        // Each group is read from the header's folder using the header's sample count; the first
        // group that fails aborts the whole record.
        if (auto error = readGroup(recordPath.parent_path(), h, group, h.sampleCount, adc))
            return Result<WfdbRecord>::failure(*error);
    }
    record.samplesMv.resize(h.signals.size());
    for (std::size_t i = 0; i < h.signals.size(); ++i) {
        const WfdbSignalInfo& s = h.signals[i];
        // E.g. ADC 1224 with baseline 1024, gain 200 and units "mV" gives (1224 - 1024) / 200 * 1
        // = 1.0 mV.
        const double toMv = unitsToMv(s.units);
        auto& out = record.samplesMv[i];
        out.reserve(adc[i].size());
        // In double: a baseline near the int limits must not overflow the difference.
        for (int v : adc[i])
            out.push_back((static_cast<double>(v) - s.baseline) / s.gain * toMv);
    }
    return {std::move(record), {}};
}

}  // namespace ecgio
