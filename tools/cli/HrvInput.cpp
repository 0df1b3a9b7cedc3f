#include "tools/cli/HrvInput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <sstream>

#include "tools/ecgio/FileBytes.h"
#include "tools/ecgio/WfdbAnnotation.h"
#include "tools/ecgio/WfdbRecord.h"

namespace cli {

namespace {

using BeatsResult = ecgio::Result<HrvBeats>;

bool looksBinary(const std::vector<std::uint8_t>& bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) {
        return b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v';
    });
}

std::string rateText(double hz) {
    std::ostringstream s;
    s << hz;
    return s.str();
}

BeatsResult fromAnnotations(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes,
                            std::optional<double> rateHz) {
    auto annotations = ecgio::parseWfdbAnnotations(bytes);
    if (!annotations.ok()) return BeatsResult::failure(file.string() + ": " + annotations.error);
    double fs = 0.0;
    if (rateHz) {
        fs = *rateHz;
    } else {
        auto record = file;
        record.replace_extension();
        auto header = ecgio::readWfdbHeader(record);
        if (!header.ok())
            return BeatsResult::failure(file.string() + ": no sampling rate: " + header.error +
                                        " (give --rate HZ)");
        fs = header.value->fsHz;
    }
    if (!(fs > 0) || !std::isfinite(fs)) return BeatsResult::failure(file.string() + ": sampling rate must be positive");
    const std::vector<std::int64_t> samples = ecgio::beatSamples(*annotations.value, fs);
    // Same arithmetic as the engine's own R peaks: sample differences times the period.
    const double dt = 1.0 / fs;
    HrvBeats b;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i > 0 && samples[i] <= samples[i - 1])
            return BeatsResult::failure(file.string() + ": beat annotations out of order at sample " +
                                        std::to_string(samples[i]));
        b.timesMs.push_back(static_cast<double>(samples[i]) * dt * 1000.0);
        if (i > 0) b.intervalsMs.push_back(static_cast<double>(samples[i] - samples[i - 1]) * dt * 1000.0);
    }
    b.description = "WFDB beat annotations at " + rateText(fs) + " Hz";
    return {std::move(b), {}};
}

BeatsResult fromText(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    std::istringstream lines(text);
    std::string line;
    HrvBeats b;
    std::vector<double> seconds;
    for (int lineNo = 1; std::getline(lines, line); ++lineNo) {
        line = line.substr(0, line.find('#'));
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream tokens(line);
        for (std::string tok; tokens >> tok;) {
            double v = 0;
            const auto [end, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
            const std::string where = file.string() + ": line " + std::to_string(lineNo) + ": ";
            if (ec != std::errc() || end != tok.data() + tok.size() || !std::isfinite(v))
                return BeatsResult::failure(where + "not a time in seconds: " + tok);
            if (!seconds.empty() && !(v > seconds.back()))
                return BeatsResult::failure(where + "R times must increase: " + tok);
            seconds.push_back(v);
        }
    }
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        b.timesMs.push_back(seconds[i] * 1000.0);
        if (i > 0) b.intervalsMs.push_back((seconds[i] - seconds[i - 1]) * 1000.0);
    }
    b.description = "R times in seconds";
    return {std::move(b), {}};
}

}  // namespace

ecgio::Result<HrvBeats> loadHrvBeats(const std::filesystem::path& file, std::optional<double> rateHz) {
    const auto bytes = ecgio::readFileBytes(file);
    if (!bytes) return BeatsResult::failure(file.string() + ": cannot read the file");
    auto r = looksBinary(*bytes) ? fromAnnotations(file, *bytes, rateHz) : fromText(file, *bytes);
    if (r.ok() && r.value->timesMs.empty()) return BeatsResult::failure(file.string() + ": no R peaks");
    return r;
}

HrvWindow beatsBetween(const HrvBeats& beats, double startSec, double endSec) {
    const auto& t = beats.timesMs;
    const auto lo = std::lower_bound(t.begin(), t.end(), startSec * 1000.0);
    const auto hi = std::lower_bound(lo, t.end(), endSec * 1000.0);
    return {startSec, endSec, static_cast<std::size_t>(lo - t.begin()), static_cast<std::size_t>(hi - lo)};
}

std::vector<HrvWindow> consecutiveWindows(const HrvBeats& beats, double windowSec) {
    std::vector<HrvWindow> out;
    if (beats.timesMs.empty() || !(windowSec > 0)) return out;
    const double firstSec = beats.timesMs.front() / 1000.0;
    const double lastSec = beats.timesMs.back() / 1000.0;
    for (long long k = 0; firstSec + static_cast<double>(k) * windowSec <= lastSec; ++k)
        out.push_back(beatsBetween(beats, firstSec + static_cast<double>(k) * windowSec,
                                   firstSec + static_cast<double>(k + 1) * windowSec));
    return out;
}

void computeWindow(strovel::TRitmManager& manager, const HrvBeats& beats, const HrvWindow& w,
                   strovel::TRitmStruc& out) {
    const std::size_t intervals = w.count < 2 ? 0 : w.count - 1;
    const std::span<const double> times(beats.timesMs.data() + w.first, intervals);
    const std::span<const double> values(beats.intervalsMs.data() + w.first, intervals);
    manager.computeFromIntervals(times, values, out);
}

}  // namespace cli
