/*
 * Turns the engine's record structs into JSON through a JsonWriter, one function per record kind.
 * Each function writes exactly one complete value, an object or an array, at the writer's current
 * position, so the caller must have placed a key or an array slot first. Fixed-size arrays go
 * through the numbers helper, and point indices go through mark, which turns a negative index into
 * null. Cycle samples and ST trajectories, the bulky parts, are written only when the caller asks
 * for them.
 */
#include "tools/cli/EngineJson.h"

namespace cli {
namespace {

// Takes the array by reference so that N is deduced from its declared size; every element is
// written, including any unused slots.
template <class T, std::size_t N>
void numbers(JsonWriter& j, const T (&values)[N]) {
    j.beginArray();
    for (const T& v : values) j.value(v);
    j.endArray();
}

// Writes the key and then the index; a negative value means the point was not found, and it
// becomes JSON null instead of a number.
void mark(JsonWriter& j, const char* key, int value) {
    j.key(key);
    if (value < 0)
        j.null();
    else
        j.value(value);
}

}  // namespace

void writeRRRecord(JsonWriter& j, const strovel::TRRRecord& r) {
    using namespace strovel;
    j.beginObject();
    j.key("r").value(r.RPos);
    j.key("marked").value(r.MorfDone != 0);
    // Begin and end are written as a two-element array, for example [120, 180].
    j.key("smooth_zone").beginArray().value(r.SmoothBegin).value(r.SmoothEnd).endArray();
    j.key("isoline_found").value(r.IsoFound != 0);
    j.key("isoline_mv").value(r.IsoLevel);
    j.key("marks").beginObject();
    mark(j, "r", r.Marks[rmR]);
    mark(j, "s", r.Marks[rmS]);
    mark(j, "t", r.Marks[rmT]);
    mark(j, "p", r.Marks[rmP]);
    mark(j, "q", r.Marks[rmQ]);
    j.endObject();
    j.key("strokes");
    numbers(j, r.Strokes);
    j.key("stroke_times_s");
    numbers(j, r.StrokeTimes);
    j.endObject();
}

void writeCycle(JsonWriter& j, const strovel::TCycle& c, bool withSamples) {
    using namespace strovel;
    j.beginObject();
    j.key("start").value(c.Start);
    // Holds the same value as points.r below, but it is always written as a plain number, even
    // when negative.
    j.key("r_offset").value(c.Points[cpR]);
    // Enum fields are written as their integer values, so the numbers in the JSON follow the
    // engine's enum order.
    j.key("status").value(static_cast<int>(c.CycleStatus));
    j.key("classified").value(c.Classified != 0);
    j.key("measured").value(c.Measured != 0);
    j.key("correlation").value(c.Korrelation);
    j.key("heart_rate_bpm").value(c.HeartRate);
    j.key("points").beginObject();
    mark(j, "p", c.Points[cpP]);
    mark(j, "q", c.Points[cpQ]);
    mark(j, "r", c.Points[cpR]);
    mark(j, "s", c.Points[cpS]);
    mark(j, "t", c.Points[cpT]);
    j.endObject();
    j.key("crossing_times_s");
    numbers(j, c.Times);
    j.key("crossing_levels_mv");
    numbers(j, c.Levels);
    j.key("isoline_before_r").beginObject().key("found").value(c.IsoBeforeFound != 0).key("mv").value(c.IsoBefore).endObject();
    j.key("isoline_after_r").beginObject().key("found").value(c.IsoAfterFound != 0).key("mv").value(c.IsoAfter).endObject();
    j.key("t_kind").value(static_cast<int>(c.TKind));
    if (withSamples) {
        // length counts the samples written below, so a reader can check the array without
        // counting it.
        j.key("length").value(static_cast<long long>(c.Samples.size()));
        j.key("samples_mv").beginArray();
        for (double v : c.Samples) j.value(v);
        j.endArray();
    }
    j.endObject();
}

void writeAddParameters(JsonWriter& j, const strovel::TAddParameters& p) {
    // Indexed in the engine's parameter order. With the declared size, an extra name fails to
    // compile, and a missing name would be a null pointer.
    static const char* const kNames[strovel::apCount] = {
        "st_offset_mv",   "p_duration_s",   "pq_segment_s",   "r_duration_s",    "st_segment_s",  "t_duration_s",
        "p_amplitude_mv", "q_amplitude_mv", "r_amplitude_mv", "s_amplitude_mv",  "t_amplitude_mv", "pq_interval_s",
        "qt_interval_s",  "qt_corrected",   "qrs_s",          "q_r_ratio",       "p_r_area_ratio", "t_r_area_ratio"};
    j.beginObject();
    for (int k = 0; k < strovel::apCount; ++k) {
        j.key(kNames[k]);
        // An empty entry is written as null, so every key is present whether or not the engine
        // produced that value.
        if (p.Values[k])
            j.value(*p.Values[k]);
        else
            j.null();
    }
    j.endObject();
}

void writeSTList(JsonWriter& j, const strovel::TDynTST& list, int count, bool withTrajectories) {
    j.beginArray();
    // Stops at whichever is smaller, the count passed in or the list's real size, so a count
    // larger than the list never reads past its end.
    for (int k = 0; k < count && k < static_cast<int>(list.size()); ++k) {
        const strovel::TST& st = list[k];
        j.beginObject();
        j.key("cycle").value(st.CycleIndex);
        j.key("start_index").value(st.StartIndex);
        j.key("t_peak_index").value(st.TPeakIndex);
        j.key("isoline_valid").value(st.IsoValid != 0);
        j.key("isoline_mv").value(st.IsoLevel);
        j.key("fall_index").value(st.FallIndex);
        j.key("rise_index").value(st.RiseIndex);
        j.key("symmetry").value(st.Symmetry);
        j.key("running_mean").value(st.RunningMean);
        j.key("sliding_average").value(st.SlidingAverage);
        // The point count is written even when the trajectories are left out, so summaries still
        // show how long each trajectory is.
        j.key("points").value(static_cast<long long>(st.X.size()));
        if (withTrajectories) {
            j.key("x").beginArray();
            for (double v : st.X) j.value(v);
            j.endArray();
            j.key("y").beginArray();
            for (double v : st.Y) j.value(v);
            j.endArray();
        }
        j.endObject();
    }
    j.endArray();
}

}  // namespace cli
