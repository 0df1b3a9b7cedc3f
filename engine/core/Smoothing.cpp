/*
 * Smooths a sampled signal in three ways: a variable-window mean whose windows shrink until the
 * value lies within a threshold of their mean, a centred moving average that narrows at both ends,
 * and a search for a flat stretch between two R positions. windowAt takes 1-based positions and
 * returns 0-based inclusive bounds for meanOf.
 */
#include "engine/core/Smoothing.h"

#include <algorithm>
#include <cmath>

namespace strovel {
namespace {

// Mean of in[lo..hi] (0-based, inclusive), summed in index order.
double meanOf(std::span<const double> in, int lo, int hi) {
    double s = 0.0;
    for (int k = lo; k <= hi; ++k) s += in[k];
    return s / (hi - lo + 1);
}

// Window of parameter c at 1-based position p over n values, as 0-based bounds.
std::pair<int, int> windowAt(int p, int c, int n) {
    // With p=5, c=4 and n=10 the window is {2,6}, which is c+1 values; c=0 gives the value alone.
    const int lo = std::max(1, p - c / 2);
    const int hi = std::min(n, p + (c + 1) / 2);
    return {lo - 1, hi - 1};
}

}  // namespace

std::string variableWindowPass(std::span<const double> in, int maxWindow, double threshold,
                               std::vector<double>& out) {
    const int n = static_cast<int>(in.size());
    out.assign(in.size(), 0.0);
    if (maxWindow < 0 || maxWindow > n) return "stInvalidMaxWin";
    std::vector<int> used(in.size(), 0);
    int c = maxWindow;
    for (int p = 1; p <= n;) {
        const auto [lo, hi] = windowAt(p, c, n);
        const double a = meanOf(in, lo, hi);
        // A rejected window shrinks c and retries the same p. A window with c=0 is always
        // accepted, which ends the retries.
        if (std::fabs(in[p - 1] - a) > threshold && c > 0) {
            --c;
            continue;
        }
        out[p - 1] = a;
        used[p - 1] = c;
        if (c < maxWindow) ++c;
        ++p;
    }
    for (int p = n; p >= 2; --p) {
        // Going right to left, a window may be at most one wider than its right neighbour's: used
        // {5,1} becomes {2,1}, the mean is recomputed, and the cut carries on leftward.
        if (used[p - 2] - used[p - 1] >= 2) {
            used[p - 2] = used[p - 1] + 1;
            const auto [lo, hi] = windowAt(p - 1, used[p - 2], n);
            out[p - 2] = meanOf(in, lo, hi);
        }
    }
    return {};
}

std::string centredMovingAverage(std::span<const double> in, int w, std::span<double> out) {
    const int n = static_cast<int>(in.size());
    if (w < 0 || w > n || out.size() < in.size()) return "Invalid parameter";
    if (w <= 2) {
        std::copy(in.begin(), in.end(), out.begin());
        return {};
    }
    const int h = (w % 2 == 1 ? w : w - 1) / 2;
    // A copy first, since `out` may be the same storage as `in`.
    const std::vector<double> src(in.begin(), in.end());
    for (int j = 0; j < n; ++j) {
        // k is the distance to the nearer end, so out[0] keeps in[0]. Both w=5 and w=6 give h=2.
        const int k = std::min({h, j, n - 1 - j});
        out[j] = meanOf(src, j - k, j + k);
    }
    return {};
}

std::pair<int, int> findSmoothZone(std::span<const double> x, int pR, int cR) {
    if (pR < 1 || cR >= static_cast<int>(x.size()) || cR - pR < 4) return {-1, -1};
    const auto [mn, mx] = std::minmax_element(x.begin() + (pR - 1), x.begin() + cR);
    const double r = *mx - *mn;
    int first = -1;
    for (int q = pR + 1; q <= cR - 2; ++q) {
        // Finds the first q lying more than 30% of the range below x[pR] whose next step falls by
        // less than 1%. With a flat range r=0 this test never passes.
        if (x[pR] - x[q] > 0.30 * r && x[q] - x[q + 1] < 0.01 * r) {
            first = q;
            break;
        }
    }
    int last = -1;
    for (int q = cR - 2; q >= pR + 1; --q) {
        if (x[cR] - x[q] > 0.10 * r && x[q + 1] - x[q] < 0.01 * r) {
            last = q;
            break;
        }
    }
    if (first < 0 || last < 0 || first >= last) return {-1, -1};
    return {first, last};
}

}  // namespace strovel
