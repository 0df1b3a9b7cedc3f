/*
 * Marks one R-to-R segment and hands the marks to cycles. markSegment finds the isoline first,
 * then S, T, Q and P in that order, because findT needs S and findP needs both Q and T. It then
 * runs the six stroke searches from those marks, and findExactStrokePosition turns each stroke
 * into seconds from the segment start. Segment wraps the samples with 1-based positions, and the
 * searches subtract 1 when they return a mark. copyMorfInfoFromRRtoCycles later moves record k
 * into cycle k, whose R closes the segment, and cycle k - 1, whose R opens it.
 */
#include "engine/core/WaveMarking.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "engine/core/Numeric.h"

namespace strovel {
namespace {

// The searches below count positions from 1 where the rules do; these helpers keep
// the conversion in one place. All bounds are clamped to the segment.
struct Segment {
    // Segment does not own the samples; dt is the sampling interval in seconds.
    const double* v;
    int n;
    double dt;

    double at(int pos) const { return v[pos - 1]; }  // 1-based position
    // With dt = 0.002, samples(0.01) gives 5 and samples(0.1) gives 50.
    int samples(double sec) const { return roundInt(sec / dt); }

    // Range (max - min) over 1-based positions lo..hi, clamped; 0 for an empty stretch.
    double range(int lo, int hi) const {
        lo = std::max(lo, 1);
        hi = std::min(hi, n);
        if (hi < lo) return 0.0;
        // The end pointer v + hi makes position hi inclusive.
        const auto [mn, mx] = std::minmax_element(v + lo - 1, v + hi);
        return *mx - *mn;
    }
    double maxOver(int lo, int hi) const {
        lo = std::max(lo, 1);
        hi = std::min(hi, n);
        // Unlike range there is no empty check, so the clamped stretch must hold at least one
        // sample.
        return *std::max_element(v + lo - 1, v + hi);
    }
    // First position of the minimum / maximum over lo..hi (clamped, must be non-empty).
    int minPos(int lo, int hi) const {
        lo = std::max(lo, 1);
        hi = std::min(hi, n);
        // The pointer difference is 0-based, and +1 makes it 1-based; min_element picks the first
        // of equal minima.
        return static_cast<int>(std::min_element(v + lo - 1, v + hi) - v) + 1;
    }
    int maxPos(int lo, int hi) const {
        lo = std::max(lo, 1);
        hi = std::min(hi, n);
        return static_cast<int>(std::max_element(v + lo - 1, v + hi) - v) + 1;
    }
    bool valid(int pos) const { return pos >= 1 && pos <= n; }
};

// Sliding range over every window of width w starting at 0-based s = 0 .. n - w.
std::vector<double> windowRanges(const double* v, int n, int w) {
    std::vector<double> out;
    if (w < 1 || w > n) return out;
    out.resize(static_cast<std::size_t>(n - w + 1));
    // lo keeps indices of rising values and hi keeps falling ones, so their fronts are the
    // window's minimum and maximum. Each index enters and leaves each deque once, which keeps the
    // pass linear.
    std::deque<int> lo, hi;
    for (int i = 0; i < n; ++i) {
        while (!lo.empty() && v[lo.back()] >= v[i]) lo.pop_back();
        lo.push_back(i);
        while (!hi.empty() && v[hi.back()] <= v[i]) hi.pop_back();
        hi.push_back(i);
        const int s = i - w + 1;
        // No window is complete until i reaches w - 1.
        if (s < 0) continue;
        while (lo.front() < s) lo.pop_front();
        while (hi.front() < s) hi.pop_front();
        // Example: v = {3, 1, 4, 1, 5} with w = 3 gives {3, 3, 4}.
        out[s] = v[hi.front()] - v[lo.front()];
    }
    return out;
}

double directMean(const double* v, int s, int w) {
    // This sums afresh, free of the rounding a running sum gathers; w must be positive.
    double sum = 0.0;
    for (int k = s; k < s + w; ++k) sum += v[k];
    return sum / w;
}

// S: the lowest point within 100 ms after R, unless it is no real dip; then the
// first flat stretch clearly below R.
int findS(const Segment& g, double D) {
    // r01 is the number of samples in 10 ms and r1 the number in 100 ms; with dt = 0.002 they are
    // 5 and 50.
    const int r01 = g.samples(0.01), r1 = g.samples(0.1);
    const int m = g.minPos(1, std::min(r1, g.n));
    const double local = g.range(std::max(m - r01, 1), std::min(m + r01, g.n));
    const bool beforeLower = g.valid(m - 1) && g.at(m - 1) < g.at(m);
    const bool afterHigher = g.valid(m + 1) && g.at(m + 1) > g.at(m);
    // The minimum is S when a neighbour test holds and the 20 ms around it swing more than 0.8 %
    // of the segment range D; the 1-based m is returned 0-based.
    if ((beforeLower || afterHigher) && local > 0.008 * D) return m - 1;
    // Otherwise the first start p is taken whose 2·r01 + 2 samples are flat within 2 % of D and
    // whose maximum lies more than 0.12 from the R sample v[0]. With dt = 0.002 that is 12-sample
    // windows, for p up to 100.
    for (int p = 1; p <= 2 * r1; ++p) {
        const int hi = p + 2 * r01 + 1;
        // Later starts would only run further past the end.
        if (hi > g.n) break;
        if (g.range(p, hi) <= 0.02 * D && std::fabs(g.maxOver(p, hi) - g.v[0]) > 0.12) return p;
    }
    return m - 1;
}

// T: the largest deviation from the isoline between 16 % and 55 % of the segment.
int findT(const Segment& g, int S, double iso, double minTooth) {
    // Example: n = 400, dt = 0.002, S = 20 gives lo = max(64, 45) = 64 and hi = 220.
    const int lo = std::max(roundInt(0.16 * g.n), roundInt(0.05 / g.dt + S));
    const int hi = roundInt(0.55 * g.n);
    // A segment too short for the window (fast rhythm after a late S) has no T.
    if (lo < 1 || hi > g.n || hi < lo) return -1;
    const int maxP = g.maxPos(lo, hi), minP = g.minPos(lo, hi);
    double rise = g.at(maxP) - iso, dip = iso - g.at(minP);
    // !(x > 0) also catches NaN, so the ratio below stays finite and positive.
    if (!(rise > 0)) rise = 0.00001;
    if (!(dip > 0)) dip = 0.00001;
    auto localMin = [&](int p) {
        return (!g.valid(p - 1) || g.at(p - 1) >= g.at(p)) && (!g.valid(p + 1) || g.at(p + 1) >= g.at(p));
    };
    auto localMax = [&](int p) {
        return (!g.valid(p - 1) || g.at(p - 1) <= g.at(p)) && (!g.valid(p + 1) || g.at(p + 1) <= g.at(p));
    };
    int taken = -1;
    double height = 0.0;
    // A negative T is taken only if its dip is at least 1.5 times the rise, it comes before the
    // maximum, and it is a local minimum. Example: iso 0, maximum 0.1, minimum -0.2 gives a ratio
    // of 2.
    if (dip / rise >= 1.5 && minP < maxP && localMin(minP)) {
        taken = minP;
        height = dip;
    } else if (localMax(maxP)) {
        taken = maxP;
        height = rise;
    }
    // The chosen tooth must be taller than minTooth; -1 means no T.
    return taken > 0 && height > minTooth ? taken - 1 : -1;
}

// Q: the lowest point within 100 ms before the next R, or the end of a flat stretch.
int findQ(const Segment& g, double D) {
    const int r01 = g.samples(0.01), r1 = g.samples(0.1);
    // The minimum of the last 100 ms, found at positions n - r1 .. n.
    const int m = g.minPos(std::max(g.n - r1, 1), g.n);
    const double local = g.range(std::max(m - r01, 1), std::min(m + r01, g.n));
    const bool beforeHigher = g.valid(m - 1) && g.at(m - 1) > g.at(m);
    const bool afterLower = g.valid(m + 1) && g.at(m) > g.at(m + 1);
    // The threshold here is 0.9 % of D, not the 0.8 % that S uses.
    if ((beforeHigher || afterLower) && local > 0.009 * D) return m - 1;
    // Otherwise p walks backwards over about 2·r1 starts. It looks for r01 + 1 samples flat within
    // 0.5 % of D whose maximum lies more than 0.05 from the last sample. Q is the last sample of
    // that stretch, 0-based.
    for (int p = g.n - r01; p >= g.n - 2 * r1 - r01 && p >= 1; --p) {
        const int hi = p + r01;
        if (hi > g.n) continue;
        if (g.range(p, hi) <= 0.005 * D && std::fabs(g.maxOver(p, hi) - g.v[g.n - 1]) > 0.05) return p + r01 - 1;
    }
    return m - 1;
}

// P: the largest point of the fifth of the segment that ends 40 ms before Q.
int findP(const Segment& g, int Q, int T, double iso, double minTooth) {
    // Without Q, the window is placed from 98 % of the segment.
    const int q = Q >= 0 ? Q : roundInt(0.98 * g.n);
    const int hi = q - g.samples(0.04);
    // lo lies about a fifth of the segment before hi. Example: n = 400, dt = 0.002, Q = 380 gives
    // hi = 360 and lo = 280.
    const int lo = roundInt(0.8 * g.n) + hi - g.n;
    if (lo <= 0 || hi > g.n || hi < lo) return -1;
    const int pos = g.maxPos(lo, hi);
    const bool localMax = (!g.valid(pos - 1) || g.at(pos - 1) <= g.at(pos)) &&
                          (!g.valid(pos + 1) || g.at(pos + 1) <= g.at(pos));
    if (!localMax || g.at(pos) - iso < minTooth) return -1;
    const int P = pos - 1;
    // A P that does not lie after T is dropped.
    return T >= 0 && T >= P ? -1 : P;
}

// Stroke searches. A positive result k: the crossing lies between samples k-2 and
// k-1; -k: an estimate at sample k-1; 0: none. v[] is indexed from 0 here.
int strokeEndR(const Segment& g, int S, double iso) {
    // The first sample at or before S that lies below iso returns i + 1, so the crossing lies
    // between i - 1 and i.
    for (int i = 0; i <= S && i < g.n; ++i)
        if (g.v[i] < iso) return i + 1;
    // With S = 0 this is 0, meaning no stroke.
    return -S;
}

int strokeStartT(const Segment& g, int S, int T, double iso) {
    if (T < 0) return 0;
    const int s = S >= 0 ? S : 1;
    const int r05 = g.samples(0.05);
    // The search walks back from T toward S and returns the first upward crossing of iso.
    for (int j = T - 1; j >= s + 1; --j) {
        if (j >= 1 && j < g.n && g.v[j] > iso && !(g.v[j - 1] > iso)) return j + 1;
        // Once j is more than 25 ms and r05 samples before T, a stretch of r05 + 1 samples ending
        // at j that is flat within 0.02 gives an estimate near its middle.
        if (T - j > 0.025 / g.dt && T - j > r05 && j - r05 >= 2 && g.range(j - r05 + 1, j + 1) <= 0.02)
            return -(j - r05 / 2);
    }
    // With neither found, the estimate lies midway between S and T.
    return -((T + s) / 2);
}

int strokeEndT(const Segment& g, int T, int P, double iso) {
    if (T < 0) return 0;
    const int p = P >= 0 ? P : g.n;
    const int r04 = g.samples(0.04);
    for (int k = T + 1; k <= p - 1; ++k) {
        if (k < 2 || k > g.n) continue;
        const double a = g.v[k - 2], b = g.v[k - 1];
        // A step across iso in either direction counts here.
        if ((a > iso && !(b > iso)) || (a < iso && !(b < iso))) return k;
        // After 50 ms, a following 40 ms flat within 0.008 gives the estimate -k.
        if ((k - T) * g.dt > 0.05 && k + r04 <= g.n && g.range(k + 1, k + r04) <= 0.008) return -k;
    }
    return -((p + T) / 2);
}

int strokeStartP(const Segment& g, int P, int T, double iso) {
    if (P < 0) return 0;
    const int t = T >= 0 ? T : 1;
    const int r04 = g.samples(0.04);
    // The height of P over iso scales the flatness test below.
    const double height = (P >= 1 ? g.v[P - 1] : g.v[0]) - iso;
    for (int j = P - 1; j >= t + 1; --j) {
        if (j >= 1 && j < g.n && g.v[j] > iso && !(g.v[j - 1] > iso)) return j + 1;
        // This holds only once j lies more than 40 ms before P.
        if ((P - j) * g.dt > 0.025 && (P - j) * g.dt > 0.04) {
            // A stretch that would start before the segment ends the search with no stroke.
            if (j - r04 < 1) return 0;
            // A stretch flat within 15.25 % of P's height gives the estimate -j.
            if (g.range(j - r04 + 1, j + 1) <= 0.1525 * height) return -j;
        }
    }
    return -((P + t) / 2);
}

int strokeEndP(const Segment& g, int P, int Q, double iso) {
    if (P < 0 || Q < 0) return 0;
    for (int k = P + 1; k <= Q - 1; ++k) {
        if (k < 2 || k > g.n) continue;
        // Only a downward crossing between P and Q counts.
        if (g.v[k - 2] > iso && !(g.v[k - 1] > iso)) return k;
    }
    return -((P + Q) / 2);
}

int strokeStartNextR(const Segment& g, int Q, double iso) {
    if (Q < 0) return 0;
    int estimate = Q + 2;
    // When sample Q - 1 lies below iso, the estimate moves to midway between Q and the end.
    // Example: n = 400, Q = 380 gives 390.
    if (Q >= 1 && g.v[Q - 1] < iso) estimate = (g.n - 1 + Q) / 2 + 1;
    // The estimate never passes n - 1.
    estimate = std::min(estimate, g.n - 1);
    for (int k = Q + 1; k <= g.n - 1; ++k) {
        if (k < 2) continue;
        // The first upward crossing after Q wins.
        if (g.v[k - 2] < iso && !(g.v[k - 1] < iso)) return k;
    }
    return -estimate;
}

}  // namespace

std::optional<double> findIsoline(const double* v, int n) {
    static constexpr double kTolerances[] = {0.02, 0.04, 0.05, 0.06, 0.07};
    static constexpr double kFractions[] = {0.30, 0.25, 0.20, 0.18, 0.15};
    if (n < 1) return std::nullopt;
    // Example: n = 400 gives 99, so the search covers the last three quarters.
    const int first = std::max(roundInt(n * 25 / 100.0), 1) - 1;  // 0-based start of the search
    std::vector<double> ranges[5];
    // Window widths run from 30 % down to 15 % of n; each has its sliding ranges computed once.
    for (int f = 0; f < 5; ++f) ranges[f] = windowRanges(v, n, roundInt(n * kFractions[f]));
    double scale = 1.0;
    // scale is at least 1 and sizes the rounding margin below.
    for (int i = 0; i < n; ++i) scale = std::max(scale, std::fabs(v[i]));
    // Tolerances go from strict to loose, and within each the windows go from wide to narrow. The
    // first pair with any window whose range is within tol decides the result.
    for (double tol : kTolerances) {
        for (int f = 0; f < 5; ++f) {
            const int w = roundInt(n * kFractions[f]);
            const auto& r = ranges[f];
            if (r.empty() || first > n - w) continue;
            // Means run as a sum; the winner is settled by direct means, so the
            // result equals a search with a direct mean for every candidate.
            double sum = 0.0;
            for (int k = first; k < first + w; ++k) sum += v[k];
            bool any = false;
            double best = 0.0;
            for (int s = first; s <= n - w; ++s) {
                if (s > first) sum += v[s + w - 1] - v[s - 1];
                if (r[s] > tol) continue;
                // A candidate whose running mean is clearly farther from 0 than the best skips the
                // direct mean. The 1e-9·scale margin keeps the sum's rounding from skipping a
                // candidate that would win.
                if (any && std::fabs(sum / w) > std::fabs(best) + 1e-9 * scale) continue;
                const double mean = directMean(v, s, w);
                // The strict < keeps the earlier of two equal candidates.
                if (!any || std::fabs(mean) < std::fabs(best)) best = mean;
                any = true;
            }
            if (any) return best;
        }
    }
    return std::nullopt;
}

void markSegment(const double* v, int n, double dt, const TMarkingSettings& settings, TRRRecord& record,
                 const TBoxSink& box) {
    // With null data, fewer than 3 samples, non-positive or NaN dt, or 2 s or more of samples, the
    // record is not written at all.
    if (!v || n < 3 || !(dt > 0) || n * dt >= 2.0) return;
    const auto isoline = findIsoline(v, n);
    if (!isoline) return;
    double iso = *isoline;
    const Segment g{v, n, dt};
    // D, the full swing of the segment, scales the S and Q thresholds.
    const double D = g.range(1, n);

    const int S = findS(g, D);
    int T = findT(g, S, iso, settings.minTToothMv);
    // tEnd is the 0-based end of T's search window.
    const int tEnd = roundInt(0.55 * n) - 1;
    if (T < 0 && tEnd >= 0 && tEnd < n && v[tEnd] < iso) {
        // A T wave hidden under a high isoline: search again from the level at its end.
        iso = v[tEnd];
        T = findT(g, S, iso, settings.minTToothMv);
    }
    const int Q = findQ(g, D);
    // P must come last because it needs both Q and T.
    const int P = findP(g, Q, T, iso, settings.minPToothMv);

    record.IsoFound = 1;
    record.IsoLevel = iso;
    record.Marks[rmR] = 0;
    record.Marks[rmS] = S;
    record.Marks[rmUnused] = -1;
    record.Marks[rmT] = T;
    record.Marks[rmP] = P;
    record.Marks[rmQ] = Q;

    // The two searches that guard themselves report a failure in a box and give 0.
    auto guardedStroke = [&](const char* text, auto search) {
        const int k = search();
        if (std::abs(k) > n) {
            if (box) box(text);
            return 0;
        }
        return k;
    };
    record.Strokes[skEndR] = guardedStroke("Ошибка в Find_RS_Stroke", [&] { return strokeEndR(g, S, iso); });
    record.Strokes[skStartT] =
        guardedStroke("Ошибка в Find_ST_Stroke", [&] { return strokeStartT(g, S, T, iso); });
    record.Strokes[skEndT] = strokeEndT(g, T, P, iso);
    record.Strokes[skStartP] = strokeStartP(g, P, T, iso);
    record.Strokes[skEndP] = strokeEndP(g, P, Q, iso);
    record.Strokes[skStartNextR] = strokeStartNextR(g, Q, iso);
    // findExactStrokePosition throws on |k| > n, which the unguarded strokes can still reach.
    for (int kind = 0; kind < 6; ++kind)
        record.StrokeTimes[kind] = findExactStrokePosition(v, n, record.Strokes[kind], kind, iso, dt);
}

double findExactStrokePosition(const double* v, int n, int k, int kind, double isoline, double dt) {
    if (std::abs(k) > n) throw EEngineError("Ошибка в процедуре \"FindExactStrokePosition\"");
    if (k == 0) return 0.0;
    // k = 1 would read v[-1]; as -1 it becomes the estimate at sample 0, time 0.
    if (k == 1) k = -1;
    // An estimate gives the time of sample -k - 1; for skEndP it gives 0, the same as no stroke.
    if (k < 0) return kind == skEndP ? 0.0 : dt * (-k - 1);
    const double a = v[k - 2], b = v[k - 1];
    const double t0 = dt * (k - 2);
    // Equal samples would divide by zero, so the earlier sample's time is used.
    if (a == b) return t0;
    // Example: a = -0.1, b = 0.1, iso 0, k = 10, dt = 0.002 gives 0.016 + 0.001 = 0.017 s.
    return t0 + dt * (isoline - a) / (b - a);
}

void copyMorfInfoFromRRtoCycles(const TStreamData& data, int k, double dt) {
    if (k < 0 || k >= data.RRCount) throw EEngineError("ARRLen <= N в CopyMorfInfoFromRRtoCycles.");
    if (k >= data.CyclesCount) throw EEngineError("ACyclesLen <= N в CopyMorfInfoFromRRtoCycles.");
    // Record k's segment ends at R k + 1, so that record must exist too.
    if (k + 1 >= data.RRCount) throw EEngineError("ARRLen <= N в CopyMorfInfoFromRRtoCycles.");
    const TRRRecord& rec = data.RRs[k];
    // segLen is the segment length in samples.
    const int segLen = data.RRs[k + 1].RPos - rec.RPos;

    TCycle& cur = data.Cycles[k];
    const int rOff = cur.Points[cpR];
    // A mark becomes an offset in cycle k by stepping segLen - mark samples back from that cycle's
    // R. Example: rOff 150, segLen 400, mark 380 gives 130. An offset before the cycle start
    // becomes -1.
    auto before = [&](int mark) { return mark < 0 ? -1 : std::max(-1, rOff - (segLen - mark)); };
    cur.Points[cpP] = before(rec.Marks[rmP]);
    cur.Points[cpQ] = before(rec.Marks[rmQ]);
    cur.IsoBeforeFound = rec.IsoFound;
    cur.IsoBefore = rec.IsoLevel;
    // Stroke times count from R k, so they are moved to count from cycle k's start.
    const double shiftCur = (cur.Start - rec.RPos) * dt;
    for (int s = skStartP; s <= skStartNextR; ++s) {
        // A time of 0 means no stroke.
        if (rec.StrokeTimes[s] == 0.0) continue;
        // This relies on the stroke kinds and the cycle's time slots sharing one order.
        const int t = ctStartP + (s - skStartP);
        cur.Times[t] = rec.StrokeTimes[s] - shiftCur;
        cur.Levels[t] = rec.IsoLevel;
        // A time before the cycle start is set to one sample.
        if (cur.Times[t] < 0) cur.Times[t] = dt;
    }

    // Record 0 has no earlier cycle to fill.
    if (k == 0) return;
    TCycle& prev = data.Cycles[k - 1];
    const int pOff = prev.Points[cpR];
    // Cycle k - 1's R is the segment's first sample, so marks simply add to its offset.
    auto after = [&](int mark) { return mark < 0 ? -1 : pOff + mark; };
    prev.Points[cpS] = after(rec.Marks[rmS]);
    prev.Points[cpUnused] = after(rec.Marks[rmUnused]);
    prev.Points[cpT] = after(rec.Marks[rmT]);
    prev.IsoAfterFound = rec.IsoFound;
    prev.IsoAfter = rec.IsoLevel;
    if (rec.Marks[rmT] < 0) {
        prev.TKind = tkNotFound;
    } else {
        prev.TKind = tkPositive;
        const int at = prev.Start + prev.Points[cpT];
        // T is negative when the processed signal at T lies below the isoline after R.
        if (at >= 0 && at < static_cast<int>(data.Processed.size()) && data.Processed[at] < prev.IsoAfter)
            prev.TKind = tkNegative;
    }
    const double shiftPrev = (rec.RPos - prev.Start) * dt;
    const double limit = (cur.Start - prev.Start) * dt;
    for (int s = skEndR; s <= skEndT; ++s) {
        if (rec.StrokeTimes[s] == 0.0) continue;
        const int t = ctEndR + (s - skEndR);
        prev.Times[t] = shiftPrev + rec.StrokeTimes[s];
        prev.Levels[t] = rec.IsoLevel;
        // Times reaching the next cycle are held at its last sample before cur.Start.
        if (prev.Times[t] >= limit) prev.Times[t] = (cur.Start - prev.Start - 1) * dt;
    }
}

}  // namespace strovel
