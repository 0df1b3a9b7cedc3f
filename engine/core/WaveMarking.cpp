#include "engine/core/WaveMarking.h"

#include <algorithm>

#include "engine/core/Numeric.h"

namespace strovel {

void markSegment(const double* /*v*/, int n, double dt, const TMarkingSettings& /*settings*/,
                 TRRRecord& record) {
    // Segments of 2 s or more are never marked; shorter ones will be delineated here.
    (void)n;
    (void)dt;
    record.IsoFound = 0;
    record.IsoLevel = 0.0;
}

void copyMorfInfoFromRRtoCycles(const TStreamData& data, int k, double dt) {
    if (k < 0 || k >= data.RRCount) throw EEngineError("ARRLen <= N в CopyMorfInfoFromRRtoCycles.");
    if (k >= data.CyclesCount) throw EEngineError("ACyclesLen <= N в CopyMorfInfoFromRRtoCycles.");
    const TRRRecord& rec = data.RRs[k];
    const int segLen = data.RRs[k + 1].RPos - rec.RPos;

    TCycle& cur = data.Cycles[k];
    const int rOff = cur.Points[cpR];
    auto before = [&](int mark) { return mark < 0 ? -1 : std::max(-1, rOff - (segLen - mark)); };
    cur.Points[cpP] = before(rec.Marks[rmP]);
    cur.Points[cpQ] = before(rec.Marks[rmQ]);
    cur.IsoBeforeFound = rec.IsoFound;
    cur.IsoBefore = rec.IsoLevel;
    const double shiftCur = (cur.Start - rec.RPos) * dt;
    for (int s = skStartP; s <= skStartNextR; ++s) {
        if (rec.StrokeTimes[s] == 0.0) continue;
        const int t = ctStartP + (s - skStartP);
        cur.Times[t] = rec.StrokeTimes[s] - shiftCur;
        cur.Levels[t] = rec.IsoLevel;
        if (cur.Times[t] < 0) cur.Times[t] = dt;
    }

    if (k == 0) return;
    TCycle& prev = data.Cycles[k - 1];
    const int pOff = prev.Points[cpR];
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
        if (prev.Times[t] >= limit) prev.Times[t] = (cur.Start - prev.Start - 1) * dt;
    }
}

}  // namespace strovel
