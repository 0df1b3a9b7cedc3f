/*
 * Prepares what the cycle debug window shows. load stores the input, counts the listed cycles and
 * builds the comparison template from the first reference cycle. prepared, scatter and the axis
 * functions read that stored state, so load must run first. prepared runs the same prepareCycle
 * that classification uses, and scatter pairs its output with the reference samples. The free
 * functions map data to pixels and choose round tick values for any chart.
 */
#include "engine/dialogs/CycleDebugModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/core/Numeric.h"

namespace strovel::dialogs {

namespace {

// The texts classification reports with; the window only shows what it can prepare.
constexpr const char* kErrNotBelow = "ACyclesLen <= CycleNum в PrepareCycleForComparing.";
constexpr const char* kErrNoR = "RefRPos = -1 в PrepareCycleForComparing.";

std::string generalFormat(double v, char separator) {
    char buf[64];
    // Formats with 4 significant digits, so 12.3456 becomes "12.35", or "12,35" with ','; a
    // failure gives an empty string.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 4);
    if (ec != std::errc{}) return {};
    std::string s(buf, end);
    std::replace(s.begin(), s.end(), '.', separator);
    return s;
}

}  // namespace

int TCycleDebugModel::listedCycleCount(const TStreamData& data, int processedUpTo) {
    // n is bounded by both the stated count and the vector's real size.
    const int n = std::min<int>(data.CyclesCount, static_cast<int>(data.Cycles.size()));
    // Returns the index of the last cycle starting before processedUpTo, which is also the count
    // of cycles before it. Example: starts 0, 300, 600 with processedUpTo 650 give 2.
    for (int k = n - 1; k >= 0; --k)
        if (data.Cycles[k].Start < processedUpTo) return k;
    return 0;
}

void TCycleDebugModel::load(TCycleDebugInput in) {
    in_ = std::move(in);
    lines_ = listedCycleCount(in_.data, in_.processedUpTo);
    referenceLine_ = -1;
    template_.reset();
    const int n = std::min<int>(in_.data.CyclesCount, static_cast<int>(in_.data.Cycles.size()));
    // The reference needs its successor's start to know its length.
    for (int k = 0; k + 1 < n; ++k) {
        const TCycle& c = in_.data.Cycles[k];
        if (c.CycleStatus != csReference) continue;
        // Classification compares against the reference cycle cut at its own marks.
        template_ = TTemplate{in_.data.Cycles[k + 1].Start - c.Start, c.Points[cpP], c.Points[cpR], c.Points[cpT]};
        // The reference line is set only when the reference is among the listed lines.
        if (k < lines_) referenceLine_ = k;
        break;
    }
}

std::string TCycleDebugModel::lineText(int k, bool english, char separator) const {
    char number[32];
    std::snprintf(number, sizeof number, "%4d", k + 1);
    const TCycle& c = in_.data.Cycles[k];
    // An unclassified cycle has no correlation to show.
    if (c.CycleStatus == csUnclassified) return number;
    std::string s = std::string(number) + "    " + generalFormat(c.Korrelation, separator);
    if (c.CycleStatus == csReference) s += english ? " reference" : " опорный";
    if (c.CycleStatus == csDiscarded) s += english ? " discarded" : " отброшен";
    return s;
}

std::uint32_t TCycleDebugModel::lineColour(int k) const {
    switch (in_.data.Cycles[k].CycleStatus) {
        // Colours are 0xRRGGBB: red for the reference, grey for discarded cycles, black for the
        // rest.
        case csReference: return 0xFF0000;
        case csDiscarded: return 0xC0C0C0;
        default: return 0x000000;
    }
}

std::vector<double> TCycleDebugModel::prepared(int k, bool removeIso) const {
    if (!template_ || k < 0 || k >= lines_) return {};
    std::vector<double> out;
    try {
        prepareCycle(in_.data, k, *template_, removeIso, out, kErrNotBelow, kErrNoR);
    } catch (const EEngineError&) {
        return {};
    }
    return out;
}

TScatter TCycleDebugModel::scatter(int k, bool removeIso) const {
    TScatter s;
    const auto cycle = prepared(k, removeIso);
    if (cycle.empty()) return s;
    // Cycles of unequal length cannot be paired point by point, so only the flag is set.
    if (cycle.size() != in_.reference.size()) {
        s.lengthMismatch = true;
        return s;
    }
    s.points.reserve(cycle.size());
    for (std::size_t j = 0; j < cycle.size(); ++j) s.points.emplace_back(in_.reference[j], cycle[j]);
    return s;
}

TAxisRange TCycleDebugModel::yAxis() const {
    TAxisRange r{std::min(in_.axisA, in_.axisB), std::max(in_.axisA, in_.axisB)};
    // An empty range has no scale; open it so the chart can still be drawn.
    if (!(r.max > r.min)) {
        r.min -= 1.0;
        r.max += 1.0;
    }
    return r;
}

TAxisRange TCycleDebugModel::xAxis() const {
    return {-5.0, static_cast<double>(in_.reference.size()) + 5.0};
}

TAxisRange TCycleDebugModel::scatterXAxis() const {
    const auto y = yAxis();
    return {y.min - 0.001, y.max + 0.001};
}

TPixel toPixel(double x, double y, TAxisRange xr, TAxisRange yr, TPlotRect r) {
    auto map = [](double v, double lo, double hi, int span) {
        // A range that is zero or reversed puts every value in the middle.
        const double t = hi > lo ? (v - lo) / (hi - lo) : 0.5;
        // Far-off values still land off the plot, without overflowing an int.
        return static_cast<int>(std::lround(std::clamp(t * (span - 1), -1.0e6, 1.0e6)));
    };
    // y is flipped so larger values sit higher. Example: x range 0..10, width 101, x = 5 gives
    // left + 50.
    return {r.left + map(x, xr.min, xr.max, r.width), r.top + (r.height - 1) - map(y, yr.min, yr.max, r.height)};
}

std::vector<double> axisTicks(TAxisRange r, int most) {
    std::vector<double> ticks;
    const double span = r.max - r.min;
    if (!(span > 0.0) || !std::isfinite(span) || most < 1) return ticks;
    const double rough = span / most;
    const int exponent = static_cast<int>(std::floor(std::log10(rough)));
    const double power = std::pow(10.0, exponent);
    double mantissa = 10.0;
    // The smallest of 1, 2 and 5 times the power that covers rough is chosen, else 10. Example:
    // span 3, most 5 gives rough 0.6 and a step of 1.
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= rough) {
            mantissa = m;
            break;
        }
    // Whole multiples divided by a whole power of ten, so 0.6 prints as 0.6.
    const double scale = exponent < 0 ? std::pow(10.0, -exponent) : 1.0;
    const double unit = exponent < 0 ? mantissa : mantissa * power;  // one step, times scale
    for (double k = std::ceil(r.min * scale / unit); k * unit / scale <= r.max; k += 1.0)
        ticks.push_back(k * unit / scale + 0.0);
    return ticks;
}

std::vector<TPixel> pixelPolyline(std::span<const double> values, TAxisRange xr, TAxisRange yr, TPlotRect r) {
    std::vector<TPixel> out;
    out.reserve(values.size());
    for (std::size_t j = 0; j < values.size(); ++j) {
        // A non-finite value is skipped, and the line joins its neighbours.
        if (!std::isfinite(values[j])) continue;
        const TPixel p = toPixel(static_cast<double>(j), values[j], xr, yr, r);
        // Only consecutive duplicate pixels are dropped.
        if (out.empty() || !(out.back() == p)) out.push_back(p);
    }
    return out;
}

}  // namespace strovel::dialogs
