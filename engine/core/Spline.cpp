/*
 * Builds a shape-preserving C1 piecewise-quadratic interpolant in four steps whose order matters:
 * centred slopes, a flag per interval, slope limiting on intervals with flag 0, and one or two
 * quadratic pieces per interval joined at a knot. The flag records how the secant lies between the
 * interval's end slopes. Slopes are in y per whole interval, so pieces use t = offset / h.
 */
#include "engine/core/Spline.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Numeric.h"

namespace strovel {

namespace {

constexpr double kHugeCurvature = 1e36;

double signOf(double a) { return a >= 0 ? 1.0 : -1.0; }

}  // namespace

TShapeSpline::TShapeSpline(std::span<const double> x, std::span<const double> y)
    : x_(x.begin(), x.end()), y_(y.begin(), y.end()) {
    if (x_.size() != y_.size() || x_.size() < 3) throw EEngineError("spline: at least three nodes are needed");
    for (std::size_t i = 1; i < x_.size(); ++i)
        if (!(x_[i] > x_[i - 1])) throw EEngineError("spline: node abscissae must increase");
    initialSlopes();
    flagIntervals();
    limitSlopes();
    buildPieces();
}

void TShapeSpline::initialSlopes() {
    const std::size_t n = x_.size();
    s_.assign(n, 0.0);
    for (std::size_t i = 1; i + 1 < n; ++i) s_[i] = (y_[i + 1] - y_[i - 1]) / 2.0;
    // End slopes are chosen so the mean of the end slope and its neighbour equals the end secant:
    // y0=0, y1=2 and s1=3 give s0=1.
    s_[0] = 2.0 * (y_[1] - y_[0]) - s_[1];
    s_[n - 1] = 2.0 * (y_[n - 1] - y_[n - 2]) - s_[n - 2];
}

void TShapeSpline::flagIntervals() {
    const std::size_t intervals = x_.size() - 1;
    pieces_.assign(intervals, Piece{});
    for (std::size_t k = 0; k < intervals; ++k) {
        const double d = y_[k + 1] - y_[k];
        // When one end slope already equals the secant, the other is set to it, which straightens
        // the interval. This also changes the first slope of the next interval.
        if (s_[k] != d && s_[k + 1] == d)
            s_[k] = d;
        else if (s_[k] == d && s_[k + 1] != d)
            s_[k + 1] = d;
        int& f = pieces_[k].flag;
        // Flag 1 means the secant lies strictly between rising slopes, -1 strictly between falling
        // ones, and 0 that a turn is needed. A straight interval takes the previous nonzero flag,
        // otherwise 1.
        if (s_[k] == d && s_[k + 1] == d)
            f = (k > 0 && pieces_[k - 1].flag != 0) ? pieces_[k - 1].flag : 1;
        else if (s_[k] < d && d < s_[k + 1])
            f = 1;
        else if (s_[k] > d && d > s_[k + 1])
            f = -1;
        else
            f = 0;
    }
}

// Where the secant does not lie between the end slopes, the slopes are pulled
// toward the secant so that one quadratic turn suffices.
void TShapeSpline::limitSlopes() {
    const std::size_t intervals = x_.size() - 1;
    // Stops one interval early because s_[k+2] is read, so the last interval is never limited.
    for (std::size_t k = 0; k + 1 < intervals; ++k) {
        if (pieces_[k].flag != 0) continue;
        if ((k > 0 && s_[k] == s_[k - 1]) || s_[k + 1] == s_[k + 2] || s_[k] == 0 || s_[k + 1] == 0) continue;
        const double d = y_[k + 1] - y_[k];
        // e is the slopes' combined excess over the secant. If both slopes and e share a sign
        // opposite to d, the data rise while both slopes fall (or the reverse), and the slopes are
        // flattened to zero.
        const double e = s_[k] + s_[k + 1] - 2.0 * d;
        bool limit = false;
        if (s_[k] < 0 && s_[k + 1] < 0 && e < 0) {
            if (d > 0)
                s_[k] = s_[k + 1] = 0.0;
            else
                limit = true;
        } else if (s_[k] > 0 && s_[k + 1] > 0 && e > 0) {
            if (d < 0)
                s_[k] = s_[k + 1] = 0.0;
            else
                limit = true;
        }
        if (!limit) continue;
        if (d == 0) {
            int& f = pieces_[k].flag;
            if (k > 0 && pieces_[k - 1].flag != 0)
                f = pieces_[k - 1].flag;
            else if (pieces_[k + 1].flag != 0)
                f = pieces_[k + 1].flag;
            else
                f = 1;
            s_[k] = s_[k + 1] = 0.0;
        } else if (s_[k] * s_[k] + s_[k + 1] * s_[k + 1] > 2.0 * d * (s_[k] + s_[k + 1])) {
            const double delta = s_[k + 1] - s_[k];
            const double lambda = 2.0 * std::fabs(d) / std::sqrt(delta * delta + e * e);
            s_[k] = lambda * s_[k] + (1.0 - lambda) * d;
            s_[k + 1] = lambda * s_[k + 1] + (1.0 - lambda) * d;
        }
    }
}

void TShapeSpline::buildPieces() {
    const std::size_t intervals = x_.size() - 1;
    for (std::size_t k = 0; k < intervals; ++k) {
        Piece& p = pieces_[k];
        const double h = x_[k + 1] - x_[k];
        const double d = y_[k + 1] - y_[k];
        const double e = s_[k] + s_[k + 1] - 2.0 * d;
        const double delta = s_[k + 1] - s_[k];
        // An almost flat turn next to a steep slope would need a curvature beyond
        // any double; 1e36 keeps the knot where the formula puts it.
        auto curvature = [&](double a, double full) {
            if (std::fabs(a) <= 0.5 && delta * delta > 2.0 * kHugeCurvature * std::fabs(a))
                return kHugeCurvature * signOf(a);
            return full;
        };
        const double sigma = std::fabs(e) + std::sqrt(delta * delta + e * e);
        // A straight piece puts its knot at the right node, so evaluate uses only the linear left
        // formula.
        const bool straight = (p.flag != 0 && s_[k] == s_[k + 1]) || (p.flag == 0 && sigma == 0);
        if (straight) {
            p.c1 = p.c2 = 0.0;
            p.knot = x_[k + 1];
            continue;
        }
        if (p.flag == 0) {
            p.c1 = e < 0 ? sigma : -sigma;
            p.c2 = -p.c1;
            p.knot = (x_[k] + x_[k + 1]) / 2.0 + h * delta / (2.0 * p.c1);
        } else if ((p.flag == -1 && e > 0) || (p.flag == 1 && e <= 0)) {
            const double a = s_[k + 1] - d;
            p.knot = x_[k] + 2.0 * a / delta * h;
            p.c2 = 0.0;
            p.c1 = curvature(a, delta * delta / (2.0 * a));
        } else {
            const double a = s_[k] - d;
            p.knot = x_[k + 1] + 2.0 * a / delta * h;
            p.c1 = 0.0;
            p.c2 = curvature(a, -delta * delta / (2.0 * a));
        }
        p.knot = std::clamp(p.knot, x_[k], x_[k + 1]);
    }
}

std::vector<double> TShapeSpline::evaluate(int points) const {
    if (points <= 0) return {};
    std::vector<double> out(static_cast<std::size_t>(points));
    const std::size_t last = x_.size() - 1;
    out.front() = y_.front();
    if (points == 1) return out;
    const double step = (x_[last] - x_[0]) / (points - 1);
    std::size_t k = 0;
    for (int j = 0; j + 1 < points; ++j) {
        const double X = x_[0] + j * step;
        while (k + 1 < last && X >= x_[k + 1]) ++k;
        const Piece& p = pieces_[k];
        const double h = x_[k + 1] - x_[k];
        // Left of the knot the curve is expanded from x_k with t in [0,1); right of it, from
        // x_(k+1) with t ≤ 0.
        if (X < p.knot) {
            const double t = (X - x_[k]) / h;
            out[static_cast<std::size_t>(j)] = y_[k] + s_[k] * t + p.c1 * t * t / 2.0;
        } else {
            const double t = (X - x_[k + 1]) / h;
            out[static_cast<std::size_t>(j)] = y_[k + 1] + s_[k + 1] * t + p.c2 * t * t / 2.0;
        }
    }
    out.front() = y_.front();
    out.back() = y_.back();
    return out;
}

}  // namespace strovel
