/*
 * Chooses a reference cycle from early cycles by their mutual correlation, classifies later cycles
 * against it, and at the end averages the accepted cycles into one marked cycle. update is the
 * per-record entry point: it finds how far the cursor has reached, marks waves of completed R-R
 * segments, learns a reference once enough cycles exist, and then classifies. reference_,
 * referenceTemplate_ and the accepted_ counter carry that work into average. Records and cycles
 * are written through the arrays of a TStreamData received by const reference.
 */
#include "engine/core/TCycleMarker.h"

#include <algorithm>

#include "engine/core/Numeric.h"
#include "engine/core/TParamsManager.h"
#include "engine/core/WaveMarking.h"

namespace strovel {

void TCycleMarker::reset() {
    accepted_ = 0;
    discarded_ = 0;
    referenceFound_ = false;
    referenceThreshold_ = -1.0;
    reference_.assign(1000, 0.0);
    referenceTemplate_ = {};
    prepared_.clear();
    current_.assign(1000, 0.0);
    averaged_ = TCycle{};
}

void TCycleMarker::update(const TStreamData& data, bool final, double dt) {
    // g: newest R-R record the cursor has reached; cycles 0 .. h-1 are complete.
    int g = 0;
    // If no record has been reached, g stays 0 and h is -1, so nothing is marked, learned or
    // classified.
    for (int j = data.RRCount - 1; j >= 0; --j) {
        if (data.RRs[j].RPos <= data.AnalysedCount) {
            g = j;
            break;
        }
    }
    const int h = g - 1;
    int l = settings_.learnCycleNum;
    // At the end of intake fewer cycles than learnCycleNum suffice: l drops to h so the full learn
    // below can still run.
    if (final && h < l) l = h;

    markSegments(data, g, dt);

    if (!referenceFound_ && h > 0 && l > 0 && h >= l) learn(data, 0, l, false);
    const int q = settings_.cyclesForFastRef;
    // Fast learning uses only the newest q cycles. With learnCycleNum 10, cyclesForFastRef 4 and
    // h=6 it takes cycles 2..5, and succeeds only if every pair correlates well enough.
    if (!referenceFound_ && h < l && q > 0 && h >= q) learn(data, h - q, q, true);
    if (referenceFound_) classify(data, h);
}

void TCycleMarker::markSegments(const TStreamData& data, int g, double dt) {
    // Records are marked newest first and always as a prefix, so the walk can stop
    // at the first one already done.
    for (int o = g - 1; o >= 0; --o) {
        TRRRecord& rec = data.RRs[o];
        if (rec.MorfDone) break;
        const int n = data.RRs[o + 1].RPos - rec.RPos;
        // A segment that would reach past Processed is left unmarked but still flagged done, so it
        // is not retried.
        if (n > 0 && rec.RPos + n <= static_cast<int>(data.Processed.size()))
            markSegment(data.Processed.data() + rec.RPos, n, dt, marking_, rec, box_);
        rec.MorfDone = 1;
        copyMorfInfoFromRRtoCycles(data, o, dt);
    }
}

void TCycleMarker::learn(const TStreamData& data, int first, int count, bool requireAll) {
    prepared_.resize(count);
    for (int i = 0; i < count; ++i)
        prepareCycle(data, first + i, kLearningTemplate, settings_.removeIso, prepared_[i],
                     "ACyclesLen <= CycleNum в PrepareCycleForComparing.",
                     "RefRPos = -1 в PrepareCycleForComparing.");
    std::vector<std::vector<double>> matrix(count, std::vector<double>(count));
    for (int i = 0; i < count; ++i)
        for (int j = i; j < count; ++j) matrix[i][j] = matrix[j][i] = correlation(prepared_[i], prepared_[j]);
    if (requireAll) {
        for (const auto& row : matrix)
            for (double v : row)
                if (!(v >= settings_.fastKorrThr)) return;
    }
    int best = 0;
    double bestMean = 0.0;
    for (int i = 0; i < count; ++i) {
        double s = 0.0;
        for (double v : matrix[i]) s += v;
        const double mean = s / count;
        if (i == 0 || mean > bestMean) {
            bestMean = mean;
            best = i;
        }
    }
    takeReference(data, first + best, matrix[best], count);
}

void TCycleMarker::takeReference(const TStreamData& data, int c, std::vector<double> row, int count) {
    TCycle& cyc = data.Cycles[c];
    cyc.CycleStatus = csReference;
    std::sort(row.begin(), row.end());
    // The threshold is a percentile of the best row: count 10 and cutPercent 20 give at =
    // round(1.8) = 2, the third-lowest correlation.
    const int at = std::clamp(roundInt((count - 1) * settings_.cutPercent / 100.0), 0, count - 1);
    referenceThreshold_ = row[at];
    const int start = cyc.Start;
    const int end = data.Cycles[c + 1].Start;
    // The reference samples run from this cycle's start to the next cycle's start, so cycle c+1
    // must exist.
    reference_.assign(data.Processed.data() + start, data.Processed.data() + end);
    referenceTemplate_ = {end - start, cyc.Points[cpP], cyc.Points[cpR], cyc.Points[cpT]};
    referenceFound_ = true;
    if (cyc.TKind != tkPositive) params_.setTMode(cyc.TKind);
    if (notify_) notify_(0x1402, 1, 0);
}

void TCycleMarker::classify(const TStreamData& data, int h) {
    // Works newest first and stops at the first classified cycle, so each cycle is classified
    // once. The reference cycle keeps its status and counts as accepted.
    for (int c = h - 1; c >= 0; --c) {
        TCycle& cyc = data.Cycles[c];
        if (cyc.Classified) break;
        prepareCycle(data, c, referenceTemplate_, settings_.removeIso, current_,
                     "ACyclesLen <= CycleNum в PrepareCycleForComparing.",
                     "RefRPos = -1 в PrepareCycleForComparing.");
        cyc.Korrelation = correlation(current_, reference_);
        if (cyc.CycleStatus != csReference)
            cyc.CycleStatus = cyc.Korrelation >= settings_.korrThr ? csAccepted : csDiscarded;
        if (cyc.CycleStatus == csDiscarded)
            ++discarded_;
        else
            ++accepted_;
        cyc.Classified = 1;
    }
}

void TCycleMarker::average(const TStreamData& data, double dt) {
    if (accepted_ <= 0) return;
    long long lengthSum = 0, rSum = 0, pSum = 0, tSum = 0;
    int pCount = 0, tCount = 0;
    std::vector<int> members;
    for (int c = 0; c + 1 < data.CyclesCount; ++c) {
        const TCycle& cyc = data.Cycles[c];
        if (cyc.CycleStatus != csReference && cyc.CycleStatus != csAccepted) continue;
        members.push_back(c);
        lengthSum += data.Cycles[c + 1].Start - cyc.Start;
        rSum += cyc.Points[cpR];
        if (cyc.Points[cpP] >= 0) {
            pSum += cyc.Points[cpP];
            ++pCount;
        }
        if (cyc.Points[cpT] >= 0) {
            tSum += cyc.Points[cpT] - cyc.Points[cpR];
            ++tCount;
        }
    }
    if (members.empty()) return;
    const int L = roundInt(static_cast<double>(lengthSum) / accepted_);
    TTemplate tpl{L, -1, roundInt(static_cast<double>(rSum) / members.size()), -1};
    if (pCount > 0) tpl.p = roundInt(static_cast<double>(pSum) / pCount);
    if (tCount > 0) {
        // T is averaged as an offset from R and dropped if it would fall at or beyond L.
        tpl.t = tpl.r + roundInt(static_cast<double>(tSum) / tCount);
        if (tpl.t >= L) tpl.t = -1;
    }
    // L must be 2 or more because the tilt step divides by L-1.
    if (L < 2) return;

    std::vector<long double> sum(L, 0.0L);
    for (int c : members) {
        prepareCycle(data, c, tpl, settings_.removeIso, current_, "ACyclesLen <= CycleNum в MakeCommonMorfology.",
                     "AvRPos = -1 в MakeCommonMorfology.");
        for (int j = 0; j < L; ++j) sum[j] += current_[j];
    }
    averaged_ = TCycle{};
    averaged_.Points[cpR] = tpl.r;
    TDynArrDbl samples(L);
    for (int j = 0; j < L; ++j) samples[j] = static_cast<double>(sum[j] / accepted_);

    // Tilt correction: a straight line through both ends makes them equal.
    const double a = samples[0], b = samples[L - 1];
    const int H = L - 1;
    // Sample i gains (H-i)(b-a)/H, so the first sample becomes b and the last stays b.
    for (int i = 0; i < L; ++i) samples[i] += (H - i) * (b - a) / H;

    // Marked as one R-to-R segment, starting at its R peak.
    const int R = tpl.r;
    std::vector<double> rotated(L);
    // rotated starts at the R peak and wraps around: with L=400 and R=100, samples[100] lands at 0
    // and samples[0] at 300.
    for (int j = 0; j < L; ++j) rotated[j] = samples[(j + R) % L];
    TRRRecord seg;
    seg.Marks[rmR] = 0;
    markSegment(rotated.data(), L, dt, marking_, seg, box_);

    if (seg.IsoFound) {
        for (int j = 0; j < L; ++j) samples[j] -= seg.IsoLevel;
        seg.IsoLevel = 0.0;
    }
    averaged_.IsoBeforeFound = averaged_.IsoAfterFound = seg.IsoFound;
    averaged_.IsoBefore = averaged_.IsoAfter = seg.IsoLevel;
    if (seg.Marks[rmS] >= 0) averaged_.Points[cpS] = seg.Marks[rmS] + R;
    if (seg.Marks[rmT] >= 0) averaged_.Points[cpT] = seg.Marks[rmT] + R;
    // P and Q lie in the wrapped part, so rotated index m maps back to m+R-L: with L=400 and
    // R=100, 350 becomes 50.
    if (seg.Marks[rmP] >= 0) averaged_.Points[cpP] = R - (L - seg.Marks[rmP]);
    if (seg.Marks[rmQ] >= 0) averaged_.Points[cpQ] = R - (L - seg.Marks[rmQ]);
    // A stroke time of 0.0 counts as unset. Times after R are shifted by R's time; those before it
    // map back through the wrap, like P and Q.
    for (int s = skEndR; s <= skEndT; ++s)
        if (seg.StrokeTimes[s] != 0.0) averaged_.Times[ctEndR + s - skEndR] = R * dt + seg.StrokeTimes[s];
    for (int s = skStartP; s <= skStartNextR; ++s)
        if (seg.StrokeTimes[s] != 0.0)
            averaged_.Times[ctStartP + s - skStartP] = R * dt - (L * dt - seg.StrokeTimes[s]);
    averaged_.TKind = seg.Marks[rmT] >= 0 ? tkPositive : tkNotFound;
    averaged_.Samples = samples;
}

}  // namespace strovel
