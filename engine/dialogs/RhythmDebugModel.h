#pragma once
// What the rhythm debug window shows and what it writes, without widgets: the
// rhythmogram before and after interpolation, the spectrum coloured by band, the
// balance of powers, the text dump "debug.txt" and the raw series "interp.dtd".
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/TRitmManager.h"
#include "engine/dialogs/CycleDebugModel.h"
#include "engine/records/Records.h"

namespace strovel::dialogs {

inline constexpr const char* kRhythmDumpFile = "debug.txt";
inline constexpr const char* kInterpolatedFile = "interp.dtd";

// The rhythm result and the manager's intermediate arrays; the arrays are shared.
struct TRhythmDebugInput {
    TRitmStruc ritm;
    TRitmDebugData debug;
};

// A file of the debug output could not be created or written.
class ERhythmDebugFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shortest decimal text that reads back as the same double ('.' separator).
std::string shortestGeneral(double v);

// The whole dump with "\r\n" line ends.
std::string rhythmDumpText(const TRhythmDebugInput& in);
// `folder`/debug.txt, created anew; ERhythmDebugFileError when that fails.
void writeRhythmDump(const TRhythmDebugInput& in, const std::string& folder, bool english);
// `folder`/interp.dtd: the interpolated series as little-endian doubles, no header.
void writeInterpolated(const TRitmDebugData& debug, const std::string& folder, bool english);

using TPointList = std::vector<std::pair<double, double>>;

// Corrected intervals (ms) over their start times (ms).
TPointList sourceRhythmogram(const TRhythmDebugInput& in);
// The interpolated series with the mean put back, on the "Quant" grid from the first time.
TPointList interpolatedRhythmogram(const TRhythmDebugInput& in);
TAxisRange rhythmogramXAxis(const TRhythmDebugInput& in);
inline constexpr TAxisRange kRhythmogramYAxis{400.0, 1500.0};

inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr std::uint32_t kBlue = 0x0000FF;
inline constexpr std::uint32_t kRed = 0xFF0000;
inline constexpr std::uint32_t kGreen = 0x008000;

// Colour (0xRRGGBB) of spectrum bin i: a band owns the bins after its lower
// index up to and including its upper one, as in the band sums.
std::uint32_t spectrumBinColour(int i, const std::int32_t (&bands)[4]);
TAxisRange spectrumXAxis();
TAxisRange spectrumYAxis(const TRhythmDebugInput& in);

struct TBalanceBar {
    std::string name;
    std::uint32_t colour = kBlack;
    double percent = 0.0;
};
// A bar for each share that is not negative (absent): VLF (not in two-band mode), LF, HF.
std::vector<TBalanceBar> balanceBars(const TRitmStruc& ritm);

}  // namespace strovel::dialogs
