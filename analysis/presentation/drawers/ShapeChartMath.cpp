/*
 * Computes axis ranges for the trajectory, S-T, symmetry and averaged-cycle charts from data
 * extremes and chart size. It maps the symmetry scroll bar to a window start and back, picks which
 * S-T records are shown and finds the bar under the cursor. It also returns the fixed chart texts
 * in either language. Every function works only on its arguments and keeps no state.
 */
#include "analysis/presentation/drawers/ShapeChartMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaryn::charts {

void TExtremes::add(double px, double py) {
    x.min = std::min(x.min, px);
    x.max = std::max(x.max, px);
    y.min = std::min(y.min, py);
    y.max = std::max(y.max, py);
    any = true;
}

static bool usable(const TRange& r) {
    // An unfilled TExtremes has span -1.797e308 - 1.797e308, which overflows to minus infinity, so
    // isfinite rejects it just as a zero span is rejected.
    return r.span() != 0.0 && std::isfinite(r.span());
}

static double aspect(int width, int height, double divisor) {
    // A height below 1 gives aspect 1 instead of dividing by zero.
    return height < 1 ? 1.0 : double(width) / double(height) / divisor;
}

std::optional<TAxisRanges> phaseTrajectoryAxes(const TRange& x, const TRange& y, int width, int height) {
    if (!usable(x) || !usable(y)) return std::nullopt;
    const double a = aspect(width, height, 1.4);
    TAxisRanges out;
    const double dy = y.span();
    out.y = {y.min - 0.2 * dy, y.max + 0.2 * dy};
    const double m = 0.2 * x.span();
    const double hi = a * x.max + m;
    const double lo = a * x.min - m;
    // The shift re-centres the stretched range on the data. For x 0..10 with a = 2: m 2, hi 22, lo
    // -2, shift ((22-10)-(0+2))/2 = 5, giving an axis of -7..17 centred on 5.
    const double shift = ((hi - x.max) - (x.min - lo)) / 2.0;
    out.x = {lo - shift, hi - shift};
    return out;
}

std::optional<TAxisRanges> stTrajectoryAxes(const TRange& x, const TRange& y, int width, int height) {
    if (!usable(x) || !usable(y)) return std::nullopt;
    const double a = aspect(width, height, 1.2);
    TAxisRanges out;
    const double dy = y.span();
    out.y = {y.min - 0.15 * dy, y.max + 0.15 * dy};
    const double b = 0.15 * x.span();
    // For x -1..3 with a = 1: b is 0.6 and f = max(3.6, 1.6) = 3.6, so the axis runs from -3.6 to
    // 3.6.
    const double f = std::max(std::abs(b + a * x.max), std::abs(a * x.min - b));
    out.x = {-f, f};
    return out;
}

std::vector<int> stShownRecords(const strovel::TDynTST& list, int count, int selection) {
    // Clamping keeps every index below the list size, and a negative count shows nothing.
    count = std::clamp(count, 0, int(list.size()));
    std::vector<int> out;
    if (selection >= 0) {
        // A selection at or past count shows nothing rather than falling back to the newest
        // records.
        if (selection < count) out.push_back(selection);
        return out;
    }
    // Walks from newest to oldest collecting up to three records with a cycle, then reverses them
    // so the oldest comes first.
    for (int i = count - 1; i >= 0 && out.size() < 3; --i)
        if (list[std::size_t(i)].CycleIndex >= 0) out.push_back(i);
    std::reverse(out.begin(), out.end());
    return out;
}

TRange symmetryVerticalRange(std::uint8_t mode) {
    return mode != 0 ? TRange{0.0, 2.1} : TRange{0.4, 1.4};
}

double symmetryWindowStart(int position, int count, double window) {
    const double room = count - window;
    if (!(room > 0.0)) return 0.0;
    // For count 100, window 20 and position 16384: room is 80, giving a start of 80 × 16384 /
    // 32767 ≈ 40.
    return double(std::clamp(position, 0, kSymmScrollMax)) * room / kSymmScrollMax;
}

int symmetryScrollPosition(double windowStart, int count, double window) {
    const double room = count - window;
    if (!(room > 0.0)) return 0;
    return std::clamp(int(std::lround(windowStart * kSymmScrollMax / room)), 0, kSymmScrollMax);
}

TRange symmetryFitWindow(TRange axis, int count) {
    // For axis 5..15 with count 12: the first loop slides to 2..12 and stops because 12 < 12 is
    // false; the second loop does nothing because 13 <= 12 is false.
    while (count < axis.max && axis.min >= 1.0) {
        axis.min -= 1.0;
        axis.max -= 1.0;
    }
    while (axis.max + 1.0 <= count) {
        axis.min += 1.0;
        axis.max += 1.0;
    }
    return axis;
}

int nearestBar(const std::vector<std::optional<int>>& barPixels, int cursorX) {
    int best = 0;
    long long bestDistance = std::numeric_limits<long long>::max();
    for (std::size_t i = 0; i < barPixels.size(); ++i) {
        if (!barPixels[i]) continue;
        const long long d = (long long)(*barPixels[i]) - cursorX;
        if (d * d <= bestDistance) {  // <=: the later bar wins a tie
            bestDistance = d * d;
            best = int(i) + 1;
        }
    }
    // Returns 0 when the vector is empty or every entry is nullopt.
    return best;
}

TAxisRanges meanCycleAxes(const strovel::TDynArrDbl& samples, double samplePeriodSec) {
    TAxisRanges out;
    if (samples.empty()) {
        out.y = {-1.0, 1.0};
        out.x = {0.0, 1.0};
    } else {
        const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
        out.y = {*lo, *hi};
        // A flat cycle still needs an axis with a span.
        if (out.y.span() == 0.0) out.y = {*lo - 1.0, *lo + 1.0};
        out.x = {0.0, double(samples.size() - 1) * samplePeriodSec};
        // A single sample gives a maximum of 0, which is replaced by 1.
        if (!(out.x.max > 0.0)) out.x.max = 1.0;
    }
    // For samples -0.5..1.5, the quarter is 0.5 and y becomes -1..2; an empty cycle becomes
    // -1.5..1.5.
    const double quarter = out.y.span() / 4.0;
    out.y.min -= quarter;
    out.y.max += quarter;
    return out;
}

std::string stImpossibleText(std::uint8_t mode, bool english) {
    // Mode 1 is negative T; every other mode gets the flat-T text.
    if (mode == 1) return english ? "Negative T" : "Отрицательный T.";
    return english ? "Flat T-wave" : "Плоский T.";
}

std::string symmetryImpossibleText(bool english) {
    return english ? "Impossible to analyse" : "Анализ не возможен.";
}

std::string meanInputText(bool english) {
    return english ? "ECG input" : "Ввод ЭКГ";
}

TInputPanelLabels meanInputPanelLabels(bool english) {
    if (english) return {"Cycle", "HBR", "T symm."};
    return {"Цикл", "ЧСС", "T симм."};
}

}  // namespace tessaryn::charts
