#pragma once
// Wave marking of one R-to-R segment: the isoline, the peaks of S, T, P and Q, the
// six isoline crossings ("strokes") and their times; and the transfer of a
// segment's marks into the two cycles that share it.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/EngineSettings.h"
#include "engine/records/Records.h"

namespace strovel {

// Receives the texts of the boxes that the stroke searches show for themselves.
using TBoxSink = std::function<void(const std::string& text)>;

// The isoline of a segment: the first tolerance/window pair that finds any flat
// stretch in the last three quarters decides; the level is the candidate mean
// closest to 0. Window ranges come from sliding minima and maxima.
std::optional<double> findIsoline(const double* v, int n);

// Marks the segment v[0..n-1] (v[0] is the R peak, v[n-1] the sample before the
// next R) into `record`. Segments of 2 s or more, and segments without an isoline,
// are not marked: marks -1, strokes and times 0.
void markSegment(const double* v, int n, double dt, const TMarkingSettings& settings, TRRRecord& record,
                 const TBoxSink& box = {});

// Time in seconds from the segment's start of the stroke value k of kind 0..5.
double findExactStrokePosition(const double* v, int n, int k, int kind, double isoline, double dt);

// Transfers R-R record k into cycle k (P, Q, isoline before R, start of P to start
// of R) and cycle k - 1 (S, T, T kind, isoline after R, end of R to end of T).
void copyMorfInfoFromRRtoCycles(const TStreamData& data, int k, double dt);

}  // namespace strovel
