/*
 * Computes the morphology parameters of one averaged cycle from its samples, its wave marks
 * (sample indices) and six isoline-crossing times in seconds. Each parameter is set only when the
 * marks and times it needs exist, and amplitudes and most durations and intervals also need a
 * found isoline. The ratios and the corrected Q-T then read parameters set earlier, and the
 * infarct sign compares the Q, R and S samples.
 */
#include "engine/core/Morphology.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Numeric.h"

namespace strovel {

// Sums trapezoids from sample round(fromSec / dt), raised to 0, up to sample round(toSec / dt),
// stopping at the last sample. For example, dt 0.002 from 0.1 to 0.104 s sums the trapezoids over
// samples 50-51 and 51-52. The area is signed, and a start at or after the end gives 0.
double cycleArea(const TDynArrDbl& a, double fromSec, double toSec, double dt) {
    const int H = static_cast<int>(a.size()) - 1;
    double area = 0.0;
    for (int i = std::max(roundInt(fromSec / dt), 0); i <= roundInt(toSec / dt) - 1 && i < H; ++i)
        area += dt * (a[i] + a[i + 1]) / 2;
    return area;
}

TMorphology computeMorphology(const TCycle& av, double dt, double meanRRms, bool analyseNegT) {
    TMorphology out;
    auto& v = out.values.Values;
    const TDynArrDbl& a = av.Samples;
    const int H = static_cast<int>(a.size()) - 1;
    // An empty cycle returns with no parameter set and no infarct sign.
    if (H < 0) return out;
    const bool iso = av.IsoBeforeFound != 0;
    const double level = av.IsoBefore;
    // A mark counts only inside the samples, so a negative mark means the wave is absent.
    auto present = [&](int mark) { return mark >= 0 && mark <= H; };
    const int P = av.Points[cpP], Q = av.Points[cpQ], R = av.Points[cpR], S = av.Points[cpS], T = av.Points[cpT];

    double t[6];
    for (int k = 0; k < 6; ++k) t[k] = av.Times[k];
    // Without negative-T analysis, a cycle whose T is missing or not above the
    // isoline has no usable crossings.
    if (!analyseNegT && (!present(T) || (iso && !(a[T] > level))))
        for (double& x : t) x = 0.0;
    // A crossing time of exactly 0 counts as unset, which is how the zeroing above removes all
    // crossings.
    auto set = [&](int k) { return t[k] != 0.0; };

    if (iso) {
        // The ST offset is read 50 ms after S (25 samples at dt 0.002), and only when that sample
        // exists.
        const int st = present(S) ? S + roundInt(0.05 / dt) : -1;
        if (st >= 0 && st <= H) v[apSTOffset] = a[st] - level;
        if (set(ctStartP) && set(ctEndP)) v[apPDuration] = t[ctEndP] - t[ctStartP];
        if (set(ctEndP) && set(ctStartR)) v[apPQSegment] = t[ctStartR] - t[ctEndP];
        if (set(ctStartR) && set(ctEndR)) v[apRDuration] = t[ctEndR] - t[ctStartR];
        if (set(ctEndR) && set(ctStartT)) v[apSTSegment] = t[ctStartT] - t[ctEndR];
        if (set(ctStartT) && set(ctEndT)) v[apTDuration] = t[ctEndT] - t[ctStartT];
        if (present(P) && P > 0) v[apPAmplitude] = a[P] - level;
        if (present(Q)) v[apQAmplitude] = a[Q] - level;
        if (present(R)) v[apRAmplitude] = a[R] - level;
        if (present(S)) v[apSAmplitude] = a[S] - level;
        if (present(T)) v[apTAmplitude] = a[T] - level;
        if (set(ctStartP) && present(Q)) v[apPQInterval] = dt * Q - t[ctStartP];
        if (present(Q) && set(ctEndT)) v[apQTInterval] = t[ctEndT] - dt * Q;
    }
    // Q-T is divided by the square root of the mean R-R in seconds. For example, 0.4 s stays 0.4
    // at 1000 ms and becomes 0.5 at 640 ms.
    if (v[apQTInterval] && meanRRms > 0) v[apQTCorrected] = *v[apQTInterval] / std::sqrt(meanRRms / 1000.0);
    if (present(Q) && present(S)) v[apQRS] = dt * S - dt * Q;
    if (v[apQAmplitude] && v[apRAmplitude]) v[apQRRatio] = std::fabs(*v[apQAmplitude] / *v[apRAmplitude]);
    if (set(ctStartR) && set(ctEndR)) {
        const double rArea = cycleArea(a, t[ctStartR], t[ctEndR], dt);
        // Area ratios need a positive R area. The P ratio keeps its sign, while the T ratio is
        // made positive.
        if (rArea > 0) {
            if (set(ctStartP) && set(ctEndP)) v[apPRAreaRatio] = cycleArea(a, t[ctStartP], t[ctEndP], dt) / rArea;
            if (set(ctStartT) && set(ctEndT))
                v[apTRAreaRatio] = std::fabs(cycleArea(a, t[ctStartT], t[ctEndT], dt) / rArea);
        }
    }

    // R must stand above both Q and S, so the divisor is positive. For example, Q 0, R 1 and S 0.5
    // give (1 - 0) / (1 - 0.5) = 2, which sets the sign.
    if (present(Q) && present(R) && present(S) && a[R] > a[Q] && a[R] > a[S] &&
        (a[R] - a[Q]) / (a[R] - a[S]) >= 2)
        out.infarctSign = 1;
    return out;
}

}  // namespace strovel
