/*
 * Runs the dump and export commands straight on a record file, without a recorder, through
 * TBsecRecordFile. RunDump prints the header, the tags found by reopening the file as a raw
 * container, and a beat count, then the samples as CSV read in 10-second windows; with csv it
 * prints only the samples, and file problems go to stderr. RunExport copies one lead into a
 * TTsrRecordFile, scaling units and dropping gap samples, while RunExportEdf hands the whole file
 * to ExportEdf. Each returns an exit code, and an exception from the file classes becomes one
 * stderr line and a file-error code.
 */
#include "tools/kelvor-cli/FileCommands.h"

#include "recorder/files/BsecRecordFile.h"
#include "recorder/files/EdfExport.h"
#include "recorder/files/TsrRecordFile.h"
#include "tools/kelvor-cli/ExitCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>

namespace kelvor::cli {

namespace {

// Every message goes to stderr with the program prefix, so stdout carries only the dump output.
void printErr(const std::string& s)
{
    std::fprintf(stderr, "kelvor-cli: %s\n", s.c_str());
}

// Column names for the CSV header: on a monopolar lead system the first 12 channels take the names
// in kNames and any further channel its number from 1; any other system numbers every channel from
// 1, so 3 channels give 1, 2, 3.
std::vector<std::string> LeadNames(const TBsecRecordFile& f)
{
    if (f.EcgLeadSystem() == esMonopolar) {
        static const char* const kNames[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
        std::vector<std::string> names;
        for (int i = 0; i < f.EcgChannelCount(); ++i)
            names.push_back(i < 12 ? kNames[i] : std::to_string(i + 1));
        return names;
    }
    std::vector<std::string> names;
    for (int i = 0; i < f.EcgChannelCount(); ++i) names.push_back(std::to_string(i + 1));
    return names;
}

// The start time is printed zero-padded with milliseconds, and every problem the reader reported
// follows the fixed fields on its own line.
void PrintHeader(const std::string& path, TBsecRecordFile& f)
{
    const auto t = f.StartRecordTime();
    std::printf("file: %s\n", path.c_str());
    std::printf("start: %04d-%02d-%02d %02d:%02d:%02d.%03d\n", t.Date.Year, t.Date.Month, t.Date.Day, t.Time.Hour,
                t.Time.Minute, t.Time.Second, t.Time.Msec);
    std::printf("rate: %g Hz\nleads: %d\nlead system: %s\nreconstruction: %d\n", f.EcgMeasFreq(),
                f.EcgChannelCount(), f.EcgLeadSystem() == esMonopolar ? "monopolar" : "bipolar",
                int(f.ReconstructionMethod()));
    std::printf("units per mV: %g\nstart sample: %lld\nlength: %lld samples\n", f.OneMillivoltValue(),
                static_cast<long long>(f.EcgStartTime()), static_cast<long long>(f.EcgLength()));
    std::printf("recorder: %s, serial %s, firmware 0x%016llX\n", f.RecorderModel().c_str(),
                f.RecorderSerialNo().c_str(), static_cast<unsigned long long>(f.RecorderFwVersionCode()));
    std::printf("record id: %llu\nflip: %d\ncable: %d\n", static_cast<unsigned long long>(f.RecordId()),
                int(f.Flip()), int(f.CableCode()));
    std::printf("index rebuilt: %s\nblocks: %llu\n", f.IndexRebuilt() ? "yes" : "no",
                static_cast<unsigned long long>(f.BlockCount()));
    for (const auto& p : f.Problems()) std::printf("problem: %s\n", p.c_str());
}

// Opens the file a second time as a raw container and lists, in kIds order, only the tags present,
// with their position and the size read, then any load warnings.
void PrintTags(const std::string& path)
{
    TFileByteStream s(path, TFileByteStream::Mode::Read);
    TContainer c;
    c.Load(s);
    static const std::uint8_t kIds[] = {tiMetaSeek, tiDataPresence, tiEcgInfo, tiRecorderInfo, tiExtendedInfo,
                                        tiPatientInfo, tiClusters, tiCueingData, tiAdditionalInfo};
    std::printf("tags:\n");
    for (std::uint8_t id : kIds)
        if (const TTag* t = c.FindTag(id))
            std::printf("  %3d at %llu, size %u\n", int(id), static_cast<unsigned long long>(t->Position()),
                        t->SizeRead());
    for (const auto& w : c.LoadWarnings()) std::printf("  warning: %s\n", w.c_str());
}

}  // namespace

// Positions are sample indexes offset by EcgStartTime, and EcgLength is used as the end position.
// With rate 250, start 0, fromSec 2, seconds 4 and length 10000, from is 500 and count 1000; a
// negative fromSec counts as 0, and a from at or past the end gives count 0, so only the header
// row is printed.
int RunDump(const QString& file, double fromSec, double seconds, bool csv)
{
    const std::string path = file.toStdString();
    try {
        TBsecRecordFile f(path, rfmRead);
        if (!csv) {
            PrintHeader(path, f);
            // A record without ECG channels skips the tag listing.
            if (f.EcgChannelCount() > 0) PrintTags(path);
        } else {
            // In CSV mode stdout must hold only CSV, so reader problems go to stderr.
            for (const auto& p : f.Problems()) printErr("warning: " + p);
        }
        const double rate = f.EcgMeasFreq();
        const std::int64_t from = f.EcgStartTime() + std::int64_t(std::llround(std::max(0.0, fromSec) * rate));
        const std::int64_t end = f.EcgLength();
        const std::int64_t count = std::clamp<std::int64_t>(std::int64_t(std::llround(seconds * rate)), 0,
                                                            std::max<std::int64_t>(0, end - from));
        const auto names = LeadNames(f);
        if (!csv) {
            // Only the number of beats is printed; the whole range up to the largest int32 is
            // requested.
            const auto beats = f.GetBeatChannelBuf(0, std::numeric_limits<std::int32_t>::max());
            std::printf("beats: %zu\nsamples from %lld, %lld of them:\n", beats.size(),
                        static_cast<long long>(from), static_cast<long long>(count));
        }
        // The column header row is printed in both modes.
        std::printf("sample");
        for (const auto& n : names) std::printf(",%s", n.c_str());
        std::printf("\n");
        // Window by window, as export reads, so memory does not follow the length.
        const std::int64_t window = std::max<std::int64_t>(1, std::int64_t(rate) * 10);
        // One buffer per lead, refilled for each window.
        std::vector<std::vector<std::int32_t>> leads(std::size_t(f.EcgChannelCount()));
        // The window is int(rate) times 10 but at least 1, so at 250 Hz each pass reads 2500
        // samples per lead and the last pass takes what is left of count.
        for (std::int64_t w = 0; w < count; w += window) {
            const std::int64_t n = std::min(window, count - w);
            for (int L = 0; L < f.EcgChannelCount(); ++L) leads[std::size_t(L)] = f.GetEcgChannelBuf(L, from + w, n);
            // Each row is the absolute sample position followed by one cell per lead, in the
            // LeadNames order.
            for (std::int64_t i = 0; i < n; ++i) {
                std::printf("%lld", static_cast<long long>(from + w + i));
                for (const auto& l : leads) {
                    // Gaps stay empty cells.
                    if (std::size_t(i) < l.size() && l[std::size_t(i)] != 0x7FFF) std::printf(",%d", l[std::size_t(i)]);
                    else std::printf(",");
                }
                std::printf("\n");
            }
        }
        // stdout is flushed before returning, so all rows are out before the exit code is
        // reported.
        std::fflush(stdout);
        return exOk;
    } catch (const std::exception& e) {
        printErr(e.what());
        return exFileError;
    }
}

// The lead is checked after the file is opened, and an out-of-range lead is a usage error (exit 1)
// rather than a file error.
int RunExport(const QString& file, const QString& tsr, int lead)
{
    try {
        TBsecRecordFile f(file.toStdString(), rfmRead);
        if (lead < 0 || lead >= f.EcgChannelCount()) {
            printErr(file.toStdString() + ": no lead " + std::to_string(lead) + " (the record has "
                     + std::to_string(f.EcgChannelCount()) + ")");
            return exUsage;
        }
        for (const auto& p : f.Problems()) printErr("warning: " + p);
        const int rate = int(f.EcgMeasFreq());
        TTsrRecordFile out(tsr.toStdString(), true);
        out.SetEcgMeasFreq(rate);
        // The .tsr writer takes live units (204800 per mV); file units are 50 times coarser.
        out.SetOneMillivoltValue(f.OneMillivoltValue() * TBsecRecordFile::cSampleDivisor);
        const auto t = f.StartRecordTime();
        // Only whole seconds go into the .tsr start time; the milliseconds are dropped.
        out.SetStartRecordTime({t.Date.Year, t.Date.Month, t.Date.Day, t.Time.Hour, t.Time.Minute, t.Time.Second});
        // Reads the lead 10 seconds at a time, 2500 samples at 250 Hz, with the last chunk
        // shortened to end at EcgLength.
        const std::int64_t chunk = std::int64_t(rate) * 10;
        for (std::int64_t p = f.EcgStartTime(); p < f.EcgLength(); p += chunk) {
            const auto v = f.GetEcgChannelBuf(lead, p, std::min(chunk, f.EcgLength() - p));
            // As in a live .tsr recording, only samples that were received are kept.
            std::vector<std::vector<std::int32_t>> one(1);
            for (std::int32_t x : v)
                if (x != 0x7FFF) one[0].push_back(x * TBsecRecordFile::cSampleDivisor);
            // The position is the chunk's first sample, but the count is the number kept after gap
            // samples were dropped, which can be smaller than the chunk.
            out.AddEcgChannelData(one, p, std::int64_t(one[0].size()));
        }
        // A Save that returns false is reported as a record too short for the .tsr format.
        if (!out.Save()) {
            printErr(file.toStdString() + ": too short for a .tsr file");
            return exFileError;
        }
        return exOk;
    } catch (const std::exception& e) {
        printErr(e.what());
        return exFileError;
    }
}

// Exit codes here are exOk or exEdfExportError only. Warnings are gathered from the record file
// and then from the exporter, and printed only after a successful export; a failure prints just
// its one error line.
int RunExportEdf(const QString& file, const QString& edf)
{
    const std::string in = file.toStdString(), out = edf.toStdString();
    std::vector<std::string> warnings;
    try {
        std::error_code ec;
        // The error_code overload does not throw; when the output does not exist yet, equivalent
        // returns false, so only an existing file that is the record itself is refused.
        if (std::filesystem::equivalent(in, out, ec)) {
            printErr(out + ": is the record file itself");
            return exEdfExportError;
        }
        TBsecRecordFile f(in, rfmRead);
        warnings = f.Problems();
        // ExportEdf reports failure through its status and error text rather than by throwing.
        const TEdfExportResult r = ExportEdf(f, out);
        if (r.Status != TEdfExportStatus::Done) {
            printErr(in + ": " + r.Error);
            return exEdfExportError;
        }
        warnings.insert(warnings.end(), r.Warnings.begin(), r.Warnings.end());
    } catch (const std::exception& e) {
        printErr(e.what());  // names the file
        return exEdfExportError;
    }
    for (const auto& w : warnings) printErr("warning: " + w);
    return exOk;
}

}  // namespace kelvor::cli
