#pragma once
// R peak times for `tessaryn-cli hrv` and the HRV benchmark: from WFDB beat
// annotations (at the record's rate) or from a text file of times in seconds,
// cut into windows and handed to the engine's rhythm manager.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/TRitmManager.h"
#include "tools/ecgio/Result.h"

namespace cli {

struct HrvBeats {
    std::vector<double> timesMs;      // R peaks, strictly increasing
    std::vector<double> intervalsMs;  // intervalsMs[i] from beat i to beat i + 1
    std::string description;          // one line: what was read
};

// Beats further apart than this are not one recording (the longest Holter studies
// last a week): a time that far off is damage, and the spectrum of such a span
// would need gigabytes.
inline constexpr double kMaxBeatSpanSec = 7 * 24 * 3600.0;
// The shortest --window: one beat interval at most, and a bound on their number.
inline constexpr double kMinWindowSec = 1.0;

// The input of `hrv`:
// - a WFDB record, named by its header ("X.hea") or by its name ("X", when X.hea
//   exists): beat annotations of `annotator` (default: the first of atr, ecg, qrs
//   that exists) at the header's rate;
// - a file with a NUL or other control byte, read as WFDB annotations: its rate is
//   `rateHz` when given, else that of the record's header beside it ("X.hea" for
//   "X.atr");
// - anything else is text: R times in seconds separated by blanks, commas or line
//   ends, '#' starting a comment.
// `rateHz`, when given, overrides a header's rate.
ecgio::Result<HrvBeats> loadHrvBeats(const std::filesystem::path& file, std::optional<double> rateHz,
                                     const std::optional<std::string>& annotator = std::nullopt);

// The two readers behind it, on bytes. Annotation intervals are whole samples at
// `rateHz`; text times are rounded to whole milliseconds, the resolution of the
// text, so that an interval is the same number whatever its binary error.
ecgio::Result<HrvBeats> beatsFromAnnotations(std::span<const std::uint8_t> bytes, double rateHz);
ecgio::Result<HrvBeats> beatsFromText(std::span<const std::uint8_t> bytes);

// Beats [first, first + count) with times in [startSec, endSec).
struct HrvWindow {
    double startSec = 0.0;
    double endSec = 0.0;
    std::size_t first = 0;
    std::size_t count = 0;
};
HrvWindow beatsBetween(const HrvBeats& beats, double startSec, double endSec);
// [t0, t0 + w), [t0 + w, t0 + 2w), ... from the first beat t0 up to the window
// holding the last beat: a long record's annotations may begin minutes after its
// start, and a first window cut at 0 would then be mostly empty. None for a
// window shorter than kMinWindowSec.
std::vector<HrvWindow> consecutiveWindows(const HrvBeats& beats, double windowSec);

// The rhythm record of the intervals between the window's beats.
void computeWindow(strovel::TRitmManager& manager, const HrvBeats& beats, const HrvWindow& window,
                   strovel::TRitmStruc& out);

}  // namespace cli
