/*
 * Serialises a rhythm record, field by field, into one JSON object through JsonWriter. The object
 * holds NN intervals, the histogram, the spectrum with its band indices and axes, band shares,
 * named parameters and conclusions. Keys are fixed lower-case names, and members appear in the
 * order of the calls below.
 */
#include "tools/cli/RitmJson.h"

#include <cstdint>

namespace cli {

namespace {

void writeArray(JsonWriter& j, const strovel::TDynArrDbl& a) {
    j.beginArray();
    for (double v : a) j.value(v);
    j.endArray();
}

// Going through uint32 keeps the bit pattern, so a negative int32 such as -1 is written as
// 4294967295 rather than as a negative number.
long long colour(std::int32_t c) { return static_cast<long long>(static_cast<std::uint32_t>(c)); }

}  // namespace

void writeRitmJson(JsonWriter& j, const strovel::TRitmStruc& r) {
    j.beginObject();
    j.key("nn_ms");
    writeArray(j, r.NN);
    j.key("nn_source_ms");
    writeArray(j, r.NNRaw);
    j.key("corrected").value(r.Corrected != 0);
    j.key("histogram_percent").beginArray();
    for (double v : r.Histogram) j.value(v);
    j.endArray();

    j.key("spectrum").beginObject();
    j.key("bin_width_hz").value(r.BinWidth);
    j.key("band_index").beginObject();
    // The four band indices are written under named keys rather than as a bare array.
    j.key("vlf_start").value(r.BandIndex[0]);
    j.key("lf_start").value(r.BandIndex[1]);
    j.key("hf_start").value(r.BandIndex[2]);
    j.key("hf_end").value(r.BandIndex[3]);
    j.endObject();
    j.key("power_axis").beginArray().value(r.PowerAxis[0]).value(r.PowerAxis[1]).endArray();
    j.key("frequency_axis").beginArray().value(r.FreqAxis[0]).value(r.FreqAxis[1]).endArray();
    j.key("power");
    writeArray(j, r.Spectrum);
    j.endObject();

    j.key("shares_percent").beginObject();
    j.key("vlf").value(r.Shares[0]);
    j.key("lf").value(r.Shares[1]);
    j.key("hf").value(r.Shares[2]);
    j.endObject();

    j.key("parameters").beginArray();
    // Each parameter becomes an object of name, value and colour. A non-finite value comes out as
    // null through the writer.
    for (const auto& p : r.Params) {
        j.beginObject();
        j.key("name").value(p.Name);
        j.key("value").value(p.Value);
        j.key("colour").value(colour(p.Colour));
        j.endObject();
    }
    j.endArray();

    j.key("conclusions").beginArray();
    for (const auto& d : r.Diagnoses) {
        j.beginObject();
        j.key("title").value(d.Title);
        j.key("lines").beginArray();
        for (const auto& line : d.Lines) j.value(line);
        j.endArray();
        j.key("level").value(d.Level);
        j.key("colour").value(colour(d.Colour));
        j.endObject();
    }
    j.endArray();
    j.endObject();
}

}  // namespace cli
