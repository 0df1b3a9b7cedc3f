/*
 * Builds the rhythm debug output from one TRhythmDebugInput. The output covers two files and the
 * chart data: a text dump of headline values, every parameter and the raw arrays, and a binary
 * file of the interpolated series. It also covers the point lists, axis ranges, bin colours and
 * bars that the charts draw. Both files go through writeWhole, which replaces the file and turns
 * an open or write failure into ERhythmDebugFileError with a message in the chosen language.
 * Numbers are written through to_chars, so the text does not depend on the process locale.
 */
#include "engine/dialogs/RhythmDebugModel.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <fstream>

#include "engine/core/RhythmConclusions.h"

namespace strovel::dialogs {

namespace {

std::string fileIn(const std::string& folder, const char* name) {
    // An empty folder gives the bare name, which is relative to the working directory. A trailing
    // '/' is not doubled.
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

[[noreturn]] void cannotCreate(const std::string& path, bool english) {
    throw ERhythmDebugFileError(english ? "Cannot create file \"" + path + "\""
                                        : "Не удаётся создать файл \"" + path + "\"");
}

void writeWhole(const std::string& path, const std::string& bytes, bool english) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // A file that cannot be opened throws before anything is written.
    if (!f) cannotCreate(path, english);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    // A full disk shows only here; a half-written dump would mislead.
    if (!f) cannotCreate(path, english);
}

void appendLine(std::string& out, const std::string& text) {
    out += text;
    // The stream is opened in binary mode, so these line ends reach the file unchanged on every
    // platform.
    out += "\r\n";
}

void appendSection(std::string& out, const char* marker, const TDynArrDbl& values) {
    appendLine(out, marker);
    // One value per line after the marker line. An empty array writes the marker alone.
    for (double v : values) appendLine(out, shortestGeneral(v));
}

// Negative shares (and LFn, HFn, LF/HF) stand for a value that could not be given.
std::string shareText(double v) { return v < 0.0 ? "absent" : shortestGeneral(v); }

}  // namespace

std::string shortestGeneral(double v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
    // Without a precision, to_chars gives the shortest text that reads back to the same double. A
    // failure gives an empty line rather than an exception.
    return ec == std::errc{} ? std::string(buf, end) : std::string();
}

std::string rhythmDumpText(const TRhythmDebugInput& in) {
    const TRitmStruc& r = in.ritm;
    const TRitmDebugData& d = in.debug;
    std::string out;
    // Lim is the number of interpolated samples.
    appendLine(out, "Lim=" + std::to_string(d.interpolated.size()));
    for (int k = 0; k < 3; ++k) appendLine(out, "Bar" + std::to_string(k) + " = " + shareText(r.Shares[k]));
    for (int k = 0; k < 4; ++k)
        appendLine(out, "SpectrThrs[" + std::to_string(k) + "] = " + std::to_string(r.BandIndex[k]));
    appendLine(out, "Koefff = " + shortestGeneral(d.binsPerHz));
    appendLine(out, "Quant = " + std::to_string(d.quantMs));
    appendLine(out, "MeanVal = " + shortestGeneral(d.meanIntervalMs));
    appendLine(out, "-----------------------");
    for (std::size_t i = 0; i < r.Params.size(); ++i) {
        const TParamStruc& p = r.Params[i];
        // Only parameters from hpLFn to hpLFHF inclusive go through shareText. Every other
        // parameter is printed as it is, even when negative.
        const bool share = i >= static_cast<std::size_t>(hpLFn) && i <= static_cast<std::size_t>(hpLFHF);
        appendLine(out, p.Name);
        appendLine(out, share ? shareText(p.Value) : shortestGeneral(p.Value));
        appendLine(out, "--------");
    }
    appendSection(out, "-----Сигнал X до интерполяции-------", d.nodeX);
    appendSection(out, "-----Сигнал Y до интерполяции-------", d.nodeY);
    appendSection(out, "-----Сигнал OutY-------", d.interpolated);
    appendSection(out, "-----Спектр Spectr--------", d.spectrum);
    appendSection(out, "-----Сигнал ClearRitm--------", r.NN);
    return out;
}

void writeRhythmDump(const TRhythmDebugInput& in, const std::string& folder, bool english) {
    writeWhole(fileIn(folder, kRhythmDumpFile), rhythmDumpText(in), english);
}

void writeInterpolated(const TRitmDebugData& debug, const std::string& folder, bool english) {
    std::string bytes;
    // Eight bytes per double.
    bytes.reserve(debug.interpolated.size() * 8);
    for (double v : debug.interpolated) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        // Bytes go out least significant first, so the file is little-endian whatever the host's
        // byte order.
        for (int b = 0; b < 8; ++b) bytes.push_back(static_cast<char>((bits >> (8 * b)) & 0xFF));
    }
    writeWhole(fileIn(folder, kInterpolatedFile), bytes, english);
}

TPointList sourceRhythmogram(const TRhythmDebugInput& in) {
    const auto& times = in.debug.nodeX;
    const auto& nn = in.ritm.NN;
    TPointList points;
    // Points pair times and intervals up to the shorter array, and any extra entries of the longer
    // one are dropped.
    const std::size_t n = std::min(nn.size(), times.size());
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) points.emplace_back(times[i], nn[i]);
    return points;
}

TPointList interpolatedRhythmogram(const TRhythmDebugInput& in) {
    const auto& d = in.debug;
    TPointList points;
    if (d.nodeX.empty()) return points;
    points.reserve(d.interpolated.size());
    for (std::size_t i = 0; i < d.interpolated.size(); ++i)
        points.emplace_back(d.nodeX[0] + static_cast<double>(i) * d.quantMs, d.interpolated[i] + d.meanIntervalMs);
    return points;
}

TAxisRange rhythmogramXAxis(const TRhythmDebugInput& in) {
    const auto& x = in.debug.nodeX;
    if (x.empty()) return {0.0, 1.0};
    // Up to the extra end point rather than the last interval, so the end of the
    // interpolated series and its marker stay on the chart.
    double last = x[x.size() - 1];
    const auto interp = interpolatedRhythmogram(in);
    if (!interp.empty()) last = std::max(last, interp.back().first);
    // Also catches a single point or a non-finite last time, giving a range one unit wide instead
    // of an empty or invalid one.
    if (!(last > x[0])) return {x[0], x[0] + 1.0};
    return {x[0], last};
}

std::uint32_t spectrumBinColour(int i, const std::int32_t (&bands)[4]) {
    // Example with bands {2, 10, 30, 50}: bins 0–2 are black, 3–10 blue, 11–30 red, 31–50 green,
    // and above 50 black. The bands are checked in ascending order.
    if (i <= bands[0]) return kBlack;
    if (i <= bands[1]) return kBlue;
    if (i <= bands[2]) return kRed;
    if (i <= bands[3]) return kGreen;
    return kBlack;
}

// A fixed range that does not depend on the input.
TAxisRange spectrumXAxis() { return {0.0, 0.4}; }

TAxisRange spectrumYAxis(const TRhythmDebugInput& in) {
    // PowerAxis[1] is the top. A top of zero, below zero, NaN or infinite gives 1.
    const double top = in.ritm.PowerAxis[1];
    // A flat spectrum still gets a scale.
    return {0.0, top > 0.0 && std::isfinite(top) ? top : 1.0};
}

std::vector<TBalanceBar> balanceBars(const TRitmStruc& ritm) {
    std::vector<TBalanceBar> bars;
    // A bar is dropped only for a share below zero. A NaN share fails the comparison and still
    // gets a bar.
    if (!(ritm.Shares[0] < 0.0)) bars.push_back({"VLF", kBlue, ritm.Shares[0]});
    if (!(ritm.Shares[1] < 0.0)) bars.push_back({"LF", kRed, ritm.Shares[1]});
    if (!(ritm.Shares[2] < 0.0)) bars.push_back({"HF", kGreen, ritm.Shares[2]});
    return bars;
}

}  // namespace strovel::dialogs
