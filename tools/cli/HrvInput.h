#pragma once
// R peak times for `tessaryn-cli hrv` and the HRV benchmark: from WFDB beat
// annotations (at the record's rate) or from a text file of times in seconds,
// cut into windows and handed to the engine's rhythm manager.
#include <cstddef>
#include <filesystem>
#include <optional>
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

// A file with a NUL or other control byte is read as WFDB annotations: its rate
// is `rateHz` when given, else that of the record's header beside it ("X.hea"
// for "X.atr"). Anything else is text: R times in seconds separated by blanks,
// commas or line ends, '#' starting a comment.
ecgio::Result<HrvBeats> loadHrvBeats(const std::filesystem::path& file, std::optional<double> rateHz);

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
// start, and a first window cut at 0 would then be mostly empty.
std::vector<HrvWindow> consecutiveWindows(const HrvBeats& beats, double windowSec);

// The rhythm record of the intervals between the window's beats.
void computeWindow(strovel::TRitmManager& manager, const HrvBeats& beats, const HrvWindow& window,
                   strovel::TRitmStruc& out);

}  // namespace cli
