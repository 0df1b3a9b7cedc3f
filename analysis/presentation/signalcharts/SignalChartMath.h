#pragma once
// The computations behind the signal charts, kept free of painters and widgets:
// which samples a view shows, how densely they are drawn, the colour of a sample,
// where cycle borders and isoline segments go, and the axis label texts.
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/core/signal/SignalTypes.h"
#include "engine/records/Records.h"

namespace tessaryn::charts {

enum TSignalChartTag : int { ctRaw = 0, ctFiltered = 1, ctProcessed = 2 };

// Axis values are seconds from the start, or date-time values (days) on the clock axis.
struct TTimeScale {
    bool clock = false;
    TDateTime clockStart = 0.0;
    double toSec(double axisValue) const { return clock ? (axisValue - clockStart) * 86400.0 : axisValue; }
    double toAxis(double sec) const { return clock ? clockStart + sec / 86400.0 : sec; }
};

// Samples [first, last]; empty when last < first.
struct TSampleRange {
    int first = 0;
    int last = -1;
    bool empty() const { return last < first; }
    int count() const { return empty() ? 0 : last - first + 1; }
};

// The samples a view of [minSec, maxSec] needs, one more on the left and two on the
// right so the trace runs into the plot's edges; clamped to the `count` samples there are.
TSampleRange visibleSampleRange(double minSec, double maxSec, double samplePeriod, int count);

// Every sample, every 10th above 600,000 visible samples, every 100th above 6,000,000.
int decimationStep(int visibleCount);

enum class TTraceColour : std::uint8_t { Black, Silver, Red, Blue };
std::uint32_t bgrOf(TTraceColour colour);  // 0xBBGGRR
// Cycle status 0 unclassified and 2 accepted black, 1 reference red, 3 discarded silver.
TTraceColour statusColour(std::uint8_t status);
// The processed chart: transient silver, the selected cycle blue, else by the cycle's
// status (`cycle` -1: outside every cycle, black).
TTraceColour processedColour(bool inTransient, int cycle, std::uint8_t cycleStatus, int selectedCycle);

// The newest cycle that starts at or before `sample` (cycles are in time order); -1 when none.
int lastCycleStartingBy(const strovel::TCycle* cycles, int count, int sample);

// Which cycle holds each sample, for samples visited in increasing order: a cycle
// runs from its start to the next one's; the newest cycle has no end yet, so the
// samples after its start are outside (as in the per-sample status array).
class TCycleWalker {
public:
    TCycleWalker(const strovel::TCycle* cycles, int count, int firstSample);
    int cycleOf(int sample);

private:
    const strovel::TCycle* cycles_;
    int count_;
    int c_;
};

// Cycle borders at pixels `startPixels` (ascending): a border is drawn only more than
// `minGapPx` right of the previous drawn one. Returns the indices of the drawn ones.
std::vector<int> placeBorders(const std::vector<int>& startPixels, int minGapPx = 14);

// The isoline of the R-R interval [rFrom, rTo] (samples). Where the cycle on one side
// of the border between the two beats was not accepted (status other than 1 or 2),
// that end moves to the border, so the line stays over accepted shape; nothing when
// neither side is left.
std::optional<std::pair<int, int>> isolineSegment(int rFrom, int rTo, const strovel::TCycle* cycles, int count);

// x of the 1 mV mark: round(plot left / 2 - 8).
int calibrationX(int plotLeft);
// Base level of the mark: the middle of the amplitude range, half a millivolt lower
// at 40 mm/mV so the mark stays inside the plot.
double calibrationBaseMv(double axisMin, double axisMax, bool gain40);

// "# ##0,###": up to three decimals, a comma, a no-break space between thousands.
QString secondsLabel(double seconds);
// "hh:mm:ss" over "ddMMMyy".
QString clockLabel(TDateTime value, bool english);
// Three significant digits, with the language's decimal separator.
QString threeDigits(double value, bool english);

}  // namespace tessaryn::charts
