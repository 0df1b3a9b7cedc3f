#pragma once
// Wave marking of one R-to-R segment and the transfer of its marks into the two
// cycles that share the segment.
#include "engine/core/EngineSettings.h"
#include "engine/records/Records.h"

namespace strovel {

// Marks the segment v[0..n-1] (v[0] is the R peak, v[n-1] the sample before the next
// R) into `record`. Delineation is not built yet: every segment comes out as one in
// which no isoline is found, so marks stay -1 and strokes and times 0.
void markSegment(const double* v, int n, double dt, const TMarkingSettings& settings, TRRRecord& record);

// Transfers R-R record k into cycle k (P, Q, isoline before R, start of P to start
// of R) and cycle k - 1 (S, T, T kind, isoline after R, end of R to end of T).
void copyMorfInfoFromRRtoCycles(const TStreamData& data, int k, double dt);

}  // namespace strovel
