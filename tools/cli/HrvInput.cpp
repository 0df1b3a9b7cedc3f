/*
 * Loads R peak times for the hrv command and cuts them into windows. loadHrvBeats picks a reader
 * from the path: a WFDB record goes to fromRecord, a file containing control bytes goes to
 * beatsFromAnnotations, and anything else goes to beatsFromText. Every reader fills the times and
 * intervals together and passes through the span check. beatsBetween and consecutiveWindows then
 * find beat ranges by binary search on the sorted times, and computeWindow hands a range's
 * intervals to the rhythm manager.
 */
#include "tools/cli/HrvInput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <sstream>

#include "tools/ecgio/FileBytes.h"
#include "tools/ecgio/SampleRate.h"
#include "tools/ecgio/WfdbAnnotation.h"
#include "tools/ecgio/WfdbRecord.h"

namespace cli {

namespace {

using BeatsResult = ecgio::Result<HrvBeats>;
namespace fs = std::filesystem;

// A single control byte other than tab, line feed, carriage return, form feed or vertical tab
// marks the file as binary, so a text file with ordinary line endings still reads as text.
bool looksBinary(std::span<const std::uint8_t> bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) {
        return b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v';
    });
}

// Uses default stream formatting, which gives six significant digits, for the numbers in messages.
std::string numberText(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string lowerExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The error_code form makes a missing or unreadable path simply return false instead of throwing.
bool isRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::optional<std::string> checkSpan(const HrvBeats& b) {
    // Fewer than two beats have no span to check.
    if (b.timesMs.size() < 2) return std::nullopt;
    // For example, a first beat at 0 ms and a last beat at 700000000 ms give 700000 s, which is
    // more than the 604800 s limit, so the check fails.
    const double spanSec = (b.timesMs.back() - b.timesMs.front()) / 1000.0;
    if (spanSec <= kMaxBeatSpanSec) return std::nullopt;
    return "R peaks span " + numberText(spanSec) + " s, more than the 7 days (" + numberText(kMaxBeatSpanSec) +
           " s) of any recording";
}

BeatsResult withSpanChecked(BeatsResult r) {
    if (!r.ok()) return r;
    if (auto error = checkSpan(*r.value)) return BeatsResult::failure(*error);
    return r;
}

std::optional<double> headerRate(const fs::path& record, std::string& error) {
    auto header = ecgio::readWfdbHeader(record);
    if (!header.ok()) {
        error = header.error;
        return std::nullopt;
    }
    return header.value->fsHz;
}

BeatsResult fromRecord(const fs::path& record, std::optional<double> rateHz, const std::optional<std::string>& annotator) {
    std::string error;
    // A given --rate wins, and the header is then not read at all. Otherwise a header failure's
    // message becomes the result's error.
    const auto rate = rateHz ? rateHz : headerRate(record, error);
    if (!rate) return BeatsResult::failure(error);
    std::vector<std::string> names;
    if (annotator)
        names.push_back(*annotator);
    else
        names = {"atr", "ecg", "qrs"};
    fs::path annotations;
    for (const auto& name : names) {
        // Annotation files sit beside the record as the record name plus the annotator, so "100"
        // and "atr" give "100.atr". The first candidate that exists as a regular file is used.
        const fs::path candidate = record.string() + "." + name;
        if (isRegularFile(candidate)) {
            annotations = candidate;
            break;
        }
    }
    if (annotations.empty())
        return BeatsResult::failure(record.string() + ": no annotation file " +
                                    (annotator ? record.filename().string() + "." + *annotator
                                               : "(tried atr, ecg, qrs; give --annotator NAME)"));
    const auto bytes = ecgio::readFileBytes(annotations);
    if (!bytes) return BeatsResult::failure(annotations.string() + ": cannot read the file");
    auto r = beatsFromAnnotations(*bytes, *rate);
    if (!r.ok()) return BeatsResult::failure(annotations.string() + ": " + r.error);
    // The annotator shown is taken from the file that was found: its extension without the dot.
    r.value->description = "WFDB record " + record.filename().string() + ", annotator " +
                           annotations.extension().string().substr(1) + ", at " + numberText(*rate) + " Hz";
    return r;
}

}  // namespace

BeatsResult beatsFromAnnotations(std::span<const std::uint8_t> bytes, double rateHz) {
    // The rate is checked before parsing, because every time below is computed by dividing by it.
    if (!ecgio::isEcgSampleRate(rateHz))
        return BeatsResult::failure("sampling rate " + numberText(rateHz) + " Hz is outside 50-20000 Hz");
    auto annotations = ecgio::parseWfdbAnnotations(bytes, true);
    if (!annotations.ok()) return BeatsResult::failure(annotations.error);
    const std::vector<std::int64_t> samples = ecgio::beatSamples(*annotations.value, rateHz);
    HrvBeats b;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Equal or decreasing sample numbers are rejected, so every interval is positive and
        // timesMs stays strictly increasing.
        if (i > 0 && samples[i] <= samples[i - 1])
            return BeatsResult::failure("beat annotations out of order at sample " + std::to_string(samples[i]));
        // Whole samples divided once by the rate: 288 samples at 360 Hz are exactly
        // 800 ms, where multiplying by the rounded period would land beside it.
        b.timesMs.push_back(static_cast<double>(samples[i]) * 1000.0 / rateHz);
        // The interval comes from the integer sample difference, not from subtracting two divided
        // times. For example, samples 1 and 289 are 288 samples apart at 360 Hz, which is exactly
        // 800 ms.
        if (i > 0) b.intervalsMs.push_back(static_cast<double>(samples[i] - samples[i - 1]) * 1000.0 / rateHz);
    }
    b.description = "WFDB beat annotations at " + numberText(rateHz) + " Hz";
    return withSpanChecked({std::move(b), {}});
}

BeatsResult beatsFromText(std::span<const std::uint8_t> bytes) {
    const std::string text(bytes.begin(), bytes.end());
    std::istringstream lines(text);
    std::string line;
    HrvBeats b;
    for (int lineNo = 1; std::getline(lines, line); ++lineNo) {
        // Everything from '#' onward is a comment. Commas become blanks, so "1.0, 1.8" reads as
        // two times.
        line = line.substr(0, line.find('#'));
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream tokens(line);
        for (std::string tok; tokens >> tok;) {
            double v = 0;
            const auto [end, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
            const std::string where = "line " + std::to_string(lineNo) + ": ";
            // Times are rounded to whole milliseconds before any comparison, so "0.8004" becomes
            // 800. A value that overflows when multiplied by 1000 becomes infinite and is rejected
            // below.
            const double ms = std::nearbyint(v * 1000.0);
            if (ec != std::errc() || end != tok.data() + tok.size() || !std::isfinite(ms))
                return BeatsResult::failure(where + "not a time in seconds: " + tok);
            // The comparison uses the rounded values, so 0.8001 after 0.8 is a duplicate at 800 ms
            // and is rejected.
            if (!b.timesMs.empty() && !(ms > b.timesMs.back()))
                return BeatsResult::failure(where + "R times must increase by at least 1 ms: " + tok);
            if (!b.timesMs.empty()) b.intervalsMs.push_back(ms - b.timesMs.back());
            b.timesMs.push_back(ms);
        }
    }
    b.description = "R times in seconds";
    return withSpanChecked({std::move(b), {}});
}

ecgio::Result<HrvBeats> loadHrvBeats(const fs::path& file, std::optional<double> rateHz,
                                     const std::optional<std::string>& annotator) {
    // An out-of-range --rate fails before any file is touched.
    if (rateHz && !ecgio::isEcgSampleRate(*rateHz))
        return BeatsResult::failure("--rate " + numberText(*rateHz) + " Hz is outside 50-20000 Hz");
    const bool header = lowerExtension(file) == ".hea";
    std::error_code ec;
    // A bare name counts as a record only when nothing exists at that path and name.hea is a
    // regular file. A file that exists at the path always goes down the file branches.
    const bool record = header || (!fs::exists(file, ec) && isRegularFile(file.string() + ".hea"));
    BeatsResult r;
    if (record) {
        // replace_extension with no argument strips ".hea", leaving the record name that the
        // annotation files are looked up by.
        r = fromRecord(header ? fs::path(file).replace_extension() : file, rateHz, annotator);
    } else if (annotator) {
        return BeatsResult::failure(file.string() +
                                    ": --annotator needs a WFDB record (its .hea file or its name)");
    } else {
        const auto bytes = ecgio::readFileBytes(file);
        if (!bytes) return BeatsResult::failure(file.string() + ": cannot read the file");
        if (looksBinary(*bytes)) {
            std::optional<double> rate = rateHz;
            std::string error;
            if (!rate) {
                auto recordPath = file;
                // The record name is the file's name without its extension, so "100.atr" takes its
                // rate from "100.hea".
                recordPath.replace_extension();
                rate = headerRate(recordPath, error);
                if (!rate) return BeatsResult::failure(file.string() + ": no sampling rate: " + error + " (give --rate HZ)");
            }
            r = beatsFromAnnotations(*bytes, *rate);
        } else {
            r = beatsFromText(*bytes);
        }
        if (!r.ok()) return BeatsResult::failure(file.string() + ": " + r.error);
    }
    // A readable input with no times at all is an error, so callers can rely on front and back of
    // timesMs.
    if (r.ok() && r.value->timesMs.empty()) return BeatsResult::failure(file.string() + ": no R peaks");
    return r;
}

HrvWindow beatsBetween(const HrvBeats& beats, double startSec, double endSec) {
    const auto& t = beats.timesMs;
    // Both bounds use lower_bound, so a beat exactly at startSec falls inside this window and a
    // beat exactly at endSec belongs to the next one.
    const auto lo = std::lower_bound(t.begin(), t.end(), startSec * 1000.0);
    const auto hi = std::lower_bound(lo, t.end(), endSec * 1000.0);
    return {startSec, endSec, static_cast<std::size_t>(lo - t.begin()), static_cast<std::size_t>(hi - lo)};
}

std::vector<HrvWindow> consecutiveWindows(const HrvBeats& beats, double windowSec) {
    std::vector<HrvWindow> out;
    // The negated >= comparison also rejects a NaN window length.
    if (beats.timesMs.empty() || !(windowSec >= kMinWindowSec)) return out;
    const double firstSec = beats.timesMs.front() / 1000.0;
    const double lastSec = beats.timesMs.back() / 1000.0;
    // Windows start at the first beat and continue while a window's start is at or before the last
    // beat. Beats from 2 s to 10 s with 4 s windows give [2, 6), [6, 10) and [10, 14), and the
    // last holds only the beat at 10 s. Each start is computed from k rather than by repeated
    // addition, so rounding errors do not accumulate.
    for (long long k = 0; firstSec + static_cast<double>(k) * windowSec <= lastSec; ++k)
        out.push_back(beatsBetween(beats, firstSec + static_cast<double>(k) * windowSec,
                                   firstSec + static_cast<double>(k + 1) * windowSec));
    return out;
}

void computeWindow(strovel::TRitmManager& manager, const HrvBeats& beats, const HrvWindow& w,
                   strovel::TRitmStruc& out) {
    // A window with count beats gives count-1 intervals, each running from a beat in the window to
    // the next beat. Fewer than two beats give an empty span.
    const std::size_t intervals = w.count < 2 ? 0 : w.count - 1;
    // Both spans start at w.first, so times[i] is the beat where values[i] begins.
    const std::span<const double> times(beats.timesMs.data() + w.first, intervals);
    const std::span<const double> values(beats.intervalsMs.data() + w.first, intervals);
    manager.computeFromIntervals(times, values, out);
}

}  // namespace cli
