/*
 * Resamples one cycle of a processed signal onto a fixed template length and compares resampled
 * cycles. prepareCycle cuts the span between the cycle's start and the next cycle's start at its
 * own P, R and T marks. stretchSegment then maps each piece linearly onto the matching template
 * range, so the marks of every cycle land on the template's marks. correlation scores two such
 * outputs of equal length.
 */
#include "engine/core/CycleComparison.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Numeric.h"

namespace strovel {

void stretchSegment(std::span<const double> src, std::span<double> dst) {
    const std::size_t m = src.size();
    const std::size_t k = dst.size();
    if (k < 2 || m < 2) return;
    for (std::size_t j = 0; j < k; ++j) {
        // For example, m = 3 and k = 5 give x = 0, 0.5, 1, 1.5, 2; the ends map onto the ends.
        const double x = static_cast<double>(j) * static_cast<double>(m - 1) / static_cast<double>(k - 1);
        const auto i0 = static_cast<std::size_t>(x);
        // The last position lands exactly on m - 1 and is copied whole, so src[i0 + 1] is never
        // read past the end.
        if (i0 >= m - 1) {
            dst[j] = src[m - 1];
        } else {
            const double frac = x - static_cast<double>(i0);
            dst[j] = src[i0] + (src[i0 + 1] - src[i0]) * frac;
        }
    }
}

void prepareCycle(const TStreamData& data, int index, const TTemplate& tpl, bool removeIso,
                  std::vector<double>& out, const char* errNotBelow, const char* errNoR) {
    if (index < 0 || index >= data.CyclesCount) throw EEngineError(errNotBelow);
    if (tpl.r < 0) throw EEngineError(errNoR);
    const int n = tpl.length;
    // The output is zero-filled to the template length before the end-of-cycle check, so skipped
    // or invalid pieces leave zeros.
    out.assign(static_cast<std::size_t>(std::max(0, n)), 0.0);
    // The cycle ends where the next one starts; the newest cycle has no end yet.
    if (index + 1 >= data.CyclesCount) throw EEngineError(errNotBelow);
    const TCycle& c = data.Cycles[index];
    const int start = c.Start;
    const int m = data.Cycles[index + 1].Start - start;
    // Bounds that fall outside Processed return quietly with an all-zero output rather than
    // throwing.
    if (m <= 0 || start < 0 || start + m > static_cast<int>(data.Processed.size())) return;
    const std::span<const double> cyc(data.Processed.data() + start, m);
    const std::span<double> dst(out);

    // Source and template pieces as inclusive bounds; invalid pieces stay at 0.
    auto piece = [&](int s0, int s1, int d0, int d1) {
        if (s0 < 0 || s1 >= m || s1 < s0 || d0 < 0 || d1 >= n || d1 < d0) return;
        stretchSegment(cyc.subspan(s0, s1 - s0 + 1), dst.subspan(d0, d1 - d0 + 1));
    };
    const int p = c.Points[cpP], r = c.Points[cpR], t = c.Points[cpT];
    // P pieces are cut only when both the template and the cycle have a P. kLearningTemplate has
    // no P and no T, so it uses two pieces: 0..r onto 0..399 and r+1..m-1 onto 400..999.
    if (tpl.p >= 0 && p >= 0) {
        piece(0, p, 0, tpl.p);
        piece(p + 1, r, tpl.p + 1, tpl.r);
    } else {
        piece(0, r, 0, tpl.r);
    }
    if (tpl.t >= 0 && t >= 0) {
        piece(r + 1, t, tpl.r + 1, tpl.t);
        piece(t + 1, m - 1, tpl.t + 1, n - 1);
    } else {
        piece(r + 1, m - 1, tpl.r + 1, n - 1);
    }

    if (removeIso && n > 0) {
        // The baseline is the mean of the middle samples; for n = 1000, edge is 200, so samples
        // 200..799 are averaged and the mean is subtracted from every sample.
        const int edge = roundInt(0.2 * n);
        const int lo = edge, hi = n - edge - 1;
        if (hi >= lo) {
            double s = 0.0;
            for (int j = lo; j <= hi; ++j) s += out[j];
            const double mean = s / (hi - lo + 1);
            for (double& v : out) v -= mean;
        }
    }
}

double correlation(std::span<const double> x, std::span<const double> y) {
    if (x.size() != y.size()) throw EEngineError("Не совпадает длина отрезков в процедуре GetDistance.");
    const std::size_t n = x.size();
    // Fewer than two values would make the n - 1 divisor zero.
    if (n < 2) return 0.0;
    double mx = 0.0, my = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= n;
    my /= n;
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = x[i] - mx, dy = y[i] - my;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    const double denom = static_cast<double>(n - 1);
    const double sx = std::sqrt(sxx / denom), sy = std::sqrt(syy / denom);
    // The negated comparisons also catch NaN spreads.
    if (!(sx > 0.0) || !(sy > 0.0)) return 0.0;
    // The n - 1 divisors cancel, so the result stays between -1 and 1.
    return (sxy / denom) / (sx * sy);
}

}  // namespace strovel
