#pragma once
// What the cardiocycle debug window shows, without widgets: which cycles are
// listed and how, each cycle prepared for comparison exactly as classification
// prepares it, the chart ranges and the mapping of a polyline onto pixels.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/CycleComparison.h"
#include "engine/records/Records.h"

namespace strovel::dialogs {

struct TAxisRange {
    double min = 0.0;
    double max = 1.0;
};

// The current measurement as the window needs it; the arrays are shared with
// the engine, not copied.
struct TCycleDebugInput {
    TStreamData data;
    int processedUpTo = 0;          // Processed is final below this sample
    std::vector<double> reference;  // the reference cycle's samples (the template)
    double axisA = 0.0;             // vertical range as the caller gave it, either order
    double axisB = 1.0;
};

struct TScatter {
    bool lengthMismatch = false;
    std::vector<std::pair<double, double>> points;  // (template value, cycle value)
};

class TCycleDebugModel {
public:
    void load(TCycleDebugInput in);

    // Cycles before the last one that starts inside the processed signal.
    static int listedCycleCount(const TStreamData& data, int processedUpTo);

    int lineCount() const { return lines_; }
    // "%4d", four blanks, the correlation (4 significant digits) and the status
    // word; an unclassified cycle shows only its number. k counts from 0.
    std::string lineText(int k, bool english, char separator = '.') const;
    int referenceLine() const { return referenceLine_; }  // -1 when there is none
    std::uint32_t lineColour(int k) const;               // 0xRRGGBB by cycle status

    // The cycle stretched onto the reference template (mean level removed with
    // removeIso); empty while there is no reference to compare with.
    std::vector<double> prepared(int k, bool removeIso) const;
    TScatter scatter(int k, bool removeIso) const;

    const std::vector<double>& reference() const { return in_.reference; }
    TAxisRange yAxis() const;
    TAxisRange xAxis() const;         // [-5, template length + 5]
    TAxisRange scatterXAxis() const;  // the vertical range widened by 0.001

private:
    TCycleDebugInput in_;
    int lines_ = 0;
    int referenceLine_ = -1;
    std::optional<TTemplate> template_;
};

// Pixel geometry of a chart's plotting area.
struct TPlotRect {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
};

struct TPixel {
    int x = 0;
    int y = 0;
    bool operator==(const TPixel&) const = default;
};

TPixel toPixel(double x, double y, TAxisRange xr, TAxisRange yr, TPlotRect r);
// Axis labels at round values (1, 2 or 5 times a power of ten apart), at most
// about `most` of them, all inside the range.
std::vector<double> axisTicks(TAxisRange r, int most);
// values[j] drawn at x = j; consecutive points on the same pixel are dropped.
std::vector<TPixel> pixelPolyline(std::span<const double> values, TAxisRange xr, TAxisRange yr, TPlotRect r);

}  // namespace strovel::dialogs
