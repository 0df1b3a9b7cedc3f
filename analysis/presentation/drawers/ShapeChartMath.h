#pragma once
// Widget-free arithmetic of the shape charts: axis ranges, scroll mapping, hover search
// and the fixed texts. The drawers only paint what these return.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/records/Records.h"

namespace tessaryn::charts {

struct TRange {
    double min = 0.0;
    double max = 0.0;
    double span() const { return max - min; }
    bool operator==(const TRange&) const = default;
};

struct TAxisRanges {
    TRange x;  // bottom axis
    TRange y;  // left axis
};

// Extremes collected point by point; empty until the first point.
struct TExtremes {
    TRange x{1.797e308, -1.797e308};
    TRange y{1.797e308, -1.797e308};
    bool any = false;
    void add(double px, double py);
};

// Live trajectory: data ranges -> axes. The x span is stretched by the chart's aspect
// (width / height / 1.4) around the centre of the data. Nothing when a span is zero.
std::optional<TAxisRanges> phaseTrajectoryAxes(const TRange& x, const TRange& y, int width, int height);

// S-T chart: like the live trajectory (aspect divisor 1.2, margins 15 %) but the bottom
// axis is always symmetric about zero.
std::optional<TAxisRanges> stTrajectoryAxes(const TRange& x, const TRange& y, int width, int height);

// Records of the S-T chart, oldest first: the selected one, or the newest three that
// belong to a cycle (the averaged cycle's record, cycle index -1, is never shown).
std::vector<int> stShownRecords(const strovel::TDynTST& list, int count, int selection);

// Vertical range of the symmetry chart for a T-wave mode.
TRange symmetryVerticalRange(std::uint8_t mode);

// Scroll bar of the symmetry chart.
inline constexpr int kSymmScrollMax = 32767;
// Scroll position -> first cycle of the window (0 .. count - window).
double symmetryWindowStart(int position, int count, double window);
// Inverse, rounded; 0 when the records fit the window.
int symmetryScrollPosition(double windowStart, int count, double window);
// End of input: slide the window left while it shows room past the newest record, then
// right while a record lies past it.
TRange symmetryFitWindow(TRange axis, int count);

// 1-based position of the bar nearest to the cursor (smallest squared pixel distance;
// ties go to the later bar), 0 when no bar. std::nullopt marks a record without a bar.
int nearestBar(const std::vector<std::optional<int>>& barPixels, int cursorX);

// Averaged cycle: y = samples' extremes (-1..1 when empty) widened by a quarter of the
// span each side; x from 0 to the last sample's time (0..1 when empty).
TAxisRanges meanCycleAxes(const strovel::TDynArrDbl& samples, double samplePeriodSec);

// Texts shown on the charts.
std::string stImpossibleText(std::uint8_t mode, bool english);
std::string symmetryImpossibleText(bool english);
std::string meanInputText(bool english);
struct TInputPanelLabels {
    std::string cycle, heartRate, symmetry;
};
TInputPanelLabels meanInputPanelLabels(bool english);

}  // namespace tessaryn::charts
