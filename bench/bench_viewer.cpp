// The signal viewer offscreen.
// (a) Paging a 10 s screen of 12 leads at 1000 Hz held in memory: the time to rebuild and
//     compose the traces (graph panel) and to repaint the whole viewer, median of N pages.
// (b) Record files of 1 h and 24 h, 12 leads at 1000 Hz, written once with the recorder's
//     file code into a folder (kept for the next run): time from opening the file to the
//     first page drawn (traces, ruler, strip with its first hour), to the whole strip read
//     (the event loop turning), then random pages; resident memory before and its peak
//     after, to show that it does not grow with the record's length.
// Usage: bench_viewer [--paints N] [--dir FOLDER] [--hours H ...]
#include "bench/ProcessStats.h"
#include "recorder/files/BsecRecordFile.h"
#include "recorder/ui/viewer/HrView.h"
#include "recorder/ui/viewer/SignalGraphPanel.h"
#include "recorder/ui/viewer/TcvSignalEditor.h"

#include <QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace kelvor;
using bench::DropCache;
using bench::ResetPeak;
using bench::StatusKb;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 1000;
constexpr int kLeads = 12;
// 10 s at 25 mm/s is 250 mm, 893 pixels of 0.28 mm.
constexpr int kTenSecondWidth = 893;

// Elapsed time as fractional milliseconds.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// This thread's CPU time: on a shared machine it says what a page costs when wall time
// also counts the waits for a core.
double CpuMs()
{
    // CPU time of the calling thread only, in ms: 2 s and 500000000 ns give 2500.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One second of a beat-like shape per lead in live units, with a slow drift so pages differ.
std::int32_t Shape(int lead, std::int64_t t)
{
    // Built once, on the first call; 204800 is the same one-millivolt value the file and the
    // memory source report, with a narrow peak at 300 ms scaled by 1 + 0.1 × lead and a broad
    // smaller bump at 560 ms.
    static const std::vector<std::vector<std::int32_t>> kSecond = [] {
        std::vector<std::vector<std::int32_t>> v(kLeads, std::vector<std::int32_t>(kRate));
        for (int l = 0; l < kLeads; ++l)
            for (int s = 0; s < kRate; ++s)
                v[std::size_t(l)][std::size_t(s)] = std::int32_t(std::lround(
                    204800 * (std::exp(-std::pow((s - 300) / 12.0, 2)) * (1 + 0.1 * l)
                              + 0.25 * std::exp(-std::pow((s - 560) / 50.0, 2)))));
        return v;
    }();
    // The drift steps once per second from -60 × 200 = -12000 to 59 × 200 = 11800 over a 120 s
    // cycle, each lead 7 s ahead of the previous one; lead 1 at t = 5000 gives (5 + 7) % 120 - 60
    // = -48, so -9600.
    return kSecond[std::size_t(lead)][std::size_t(t % kRate)] + std::int32_t((t / kRate + lead * 7) % 120 - 60) * 200;
}

// The whole signal held in memory behind the TEcgSignal interface, so the paint figures carry no
// file reads.
class TMemorySignal : public TEcgSignal {
public:
    // Every sample is computed up front; 600 s of 12 leads is 12 × 600000 int32 values, about 28.8
    // MB.
    explicit TMemorySignal(std::int64_t length) : fLeads(kLeads, std::vector<std::int32_t>(std::size_t(length)))
    {
        for (int l = 0; l < kLeads; ++l)
            for (std::int64_t t = 0; t < length; ++t)
                fLeads[std::size_t(l)][std::size_t(t)] = Shape(l, t);
        // One beat per second at 300 ms, on the peak Shape draws there, each with a rate of 60.
        for (std::int64_t ms = 300; ms < length; ms += 1000)
            fBeats.push_back({std::int32_t(ms), 60});
    }
    int EcgChannelCount() const override { return kLeads; }
    std::int64_t EcgLength() const override { return std::int64_t(fLeads[0].size()); }
    double OneMillivoltValue() const override { return 204800; }
    double EcgMeasFreq() const override { return kRate; }
    TEcgLeadSystem EcgLeadSystem() const override { return esMonopolar; }
    bool Flip() const override { return false; }
    std::vector<std::int32_t> GetEcgChannelBuf(int channel, std::int64_t start, std::int64_t length) override
    {
        const auto& v = fLeads[std::size_t(channel)];
        // A window past either end is cut to the data: start -5 with length 10 gives samples 0..4,
        // and a start beyond the end gives an empty buffer.
        const std::int64_t from = std::clamp<std::int64_t>(start, 0, std::int64_t(v.size()));
        const std::int64_t to = std::clamp<std::int64_t>(start + length, from, std::int64_t(v.size()));
        return {v.begin() + from, v.begin() + to};
    }
    std::vector<TBeat> GetBeatChannelBuf(std::int64_t start, std::int64_t length) override
    {
        std::vector<TBeat> out;
        // A linear scan over every beat, and both ends are inclusive, so a beat exactly at start +
        // length is returned too.
        for (const TBeat& b : fBeats)
            if (b.Time >= start && b.Time <= start + length)
                out.push_back(b);
        return out;
    }

private:
    std::vector<std::vector<std::int32_t>> fLeads;
    std::vector<TBeat> fBeats;
};

struct Stats {
    double median = 0, p90 = 0, max = 0;
};
// Takes a copy and sorts it; the median is the upper middle for an even count, and p90 with 60
// values is index 54. The vector must not be empty, which main ensures by keeping paints at 1 or
// more.
Stats Summary(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 9 / 10], v.back()};
}

void PaintBench(int paints)
{
    TMemorySignal src(std::int64_t(kRate) * 600);
    TcvSignalEditor ed;
    ed.resize(kTenSecondWidth, 900);
    ed.show();
    // Handles the show events before any timing, so setup costs stay out of the first page.
    QApplication::processEvents();
    ed.SetEcgProcessor(&src);
    ed.SetShowBeatMarkers(true);
    std::mt19937_64 rng(1);
    std::vector<double> layer, whole, layerCpu, wholeCpu;
    for (int i = 0; i < paints; ++i) {
        // Pages start at random, at least 20000 samples before the end, so a full screen of data
        // is always there.
        ed.SetMarkerTimeCount(std::int64_t(rng() % std::uint64_t(src.EcgLength() - 20000)));
        auto t0 = Clock::now();
        double c0 = CpuMs();
        ed.GraphPanel()->Render();
        layer.push_back(Ms(Clock::now() - t0));
        layerCpu.push_back(CpuMs() - c0);
        // A new page is chosen before the whole repaint too, so it does not draw the page the
        // layer step just built.
        ed.SetMarkerTimeCount(std::int64_t(rng() % std::uint64_t(src.EcgLength() - 20000)));
        t0 = Clock::now();
        c0 = CpuMs();
        ed.repaint();
        whole.push_back(Ms(Clock::now() - t0));
        wholeCpu.push_back(CpuMs() - c0);
    }
    const Stats a = Summary(layer), b = Summary(whole), ac = Summary(layerCpu), bc = Summary(wholeCpu);
    std::printf("(a) paging a 10 s screen of 12 leads at 1000 Hz (%lld samples per lead, %d pages, graph %dx%d px)\n",
                static_cast<long long>(ed.GetLineLengthInTimeCount()), paints, ed.GraphPanel()->width(),
                ed.GraphPanel()->height());
    std::printf("| %-38s | %9s | %9s | %9s |\n", "figure", "median ms", "p90 ms", "max ms");
    std::printf("| %-38s | %9.2f | %9.2f | %9.2f |\n", "traces: read, draw layer, compose", a.median, a.p90, a.max);
    std::printf("| %-38s | %9.2f | %9.2f | %9.2f |\n", "whole viewer repaint after a page", b.median, b.p90, b.max);
    std::printf("| %-38s | %9.2f | %9.2f | %9.2f |\n", "traces, CPU time of the thread", ac.median, ac.p90, ac.max);
    std::printf("| %-38s | %9.2f | %9.2f | %9.2f |\n", "whole viewer, CPU time of the thread", bc.median, bc.p90, bc.max);
    std::printf("goal: <= 16 ms per page\n\n");
    // Detaches the memory source before returning, so the editor holds no pointer to it.
    ed.SetEcgProcessor(nullptr);
}

bool Write(const std::filesystem::path& path, std::int64_t frames)
{
    // Frames are written 250 at a time; a failed write stops the file and returns false.
    constexpr int kReply = 250;
    std::vector<std::vector<std::int32_t>> reply(kLeads, std::vector<std::int32_t>(kReply));
    TBsecRecordFile f(path, rfmWrite);
    f.SetEcgChannelCount(kLeads);
    f.SetEcgMeasFreq(kRate);
    f.SetOneMillivoltValue(204800.0);
    f.SetEcgLeadSystem(esMonopolar);
    f.SetReconstructionMethod(rmIiiAvDrop);
    f.UpdateHeader();
    for (std::int64_t t = 0; t < frames; t += kReply) {
        for (int l = 0; l < kLeads; ++l)
            for (int i = 0; i < kReply; ++i)
                reply[std::size_t(l)][std::size_t(i)] = Shape(l, t + i);
        if (!f.AddEcgChannelData(reply, t, kReply))
            return false;
        if (t % kRate == 0) {
            // Heart rate drifting slowly between 55 and 85.
            const TBeat beat{std::int32_t(t + 300), std::int32_t(70 + std::lround(15 * std::sin(double(t) / 3.6e6)))};
            f.AddBeatsData(&beat, 1);
        }
    }
    f.Close();
    return true;
}

bool FileBench(const std::filesystem::path& dir, int hours)
{
    const auto path = dir / ("bench_viewer_" + std::to_string(hours) + "h.bse");
    const std::int64_t frames = std::int64_t(hours) * 3600 * kRate;
    // An existing file is reused only if it reads back the expected length and lead count;
    // otherwise it is rewritten and the write time shown.
    bool reuse = false;
    if (std::filesystem::exists(path)) {
        TBsecRecordFile probe(path, rfmRead);
        reuse = probe.EcgLength() == frames && probe.EcgChannelCount() == kLeads;
    }
    double writeSec = 0;
    if (!reuse) {
        const auto t0 = Clock::now();
        if (!Write(path, frames)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
        writeSec = std::chrono::duration<double>(Clock::now() - t0).count();
    }

    // The editor is shown and painted empty before timing, so first-show costs are not counted in
    // the open figures.
    TcvSignalEditor ed;
    ed.resize(1280, 900);
    ed.show();
    QApplication::processEvents();
    ed.repaint();

    // The baseline RSS is read before the peak is reset, so growth is measured against memory in
    // use before opening.
    DropCache(path);
    const long baseKb = StatusKb("VmRSS:");
    ResetPeak();
    // One start time covers opening, the first page and the whole strip, so firstMs and stripMs
    // include openMs.
    const auto t0 = Clock::now();
    TBsecRecordFile file(path, rfmRead);
    const double openMs = Ms(Clock::now() - t0);
    ed.SetEcgProcessor(&file);
    ed.SetShowBeatMarkers(true);
    ed.repaint();  // traces, ruler and strip with its first hour
    const double firstMs = Ms(Clock::now() - t0);
    // Turns the event loop until the strip has read the whole record; there is no time limit.
    while (ed.HrView()->Loading())
        QApplication::processEvents();
    ed.repaint();
    const double stripMs = Ms(Clock::now() - t0);
    if (file.EcgLength() != frames) {
        std::fprintf(stderr, "%s reads back %lld frames\n", path.c_str(), static_cast<long long>(file.EcgLength()));
        return false;
    }
    std::mt19937_64 rng{std::uint64_t(hours)};
    std::vector<double> pages;
    for (int i = 0; i < 30; ++i) {
        ed.SetMarkerTimeCount(std::int64_t(rng() % std::uint64_t(frames - 20000)));
        const auto p0 = Clock::now();
        ed.repaint();
        pages.push_back(Ms(Clock::now() - p0));
    }
    const Stats pg = Summary(pages);
    const double peakMb = double(StatusKb("VmHWM:")) / 1024.0;
    const double growthMb = double(StatusKb("VmHWM:") - baseKb) / 1024.0;
    // The temporary string behind the written column lives until the end of the printf call, so
    // its c_str stays valid there.
    std::printf("| %4d h | %8.0f | %9s | %8.1f | %14.1f | %14.1f | %10zu | %9.2f | %9.2f | %8.1f | %9.1f | %9.1f |\n",
                hours, double(std::filesystem::file_size(path)) / 1e6,
                reuse ? "kept" : QString::number(writeSec, 'f', 1).append(" s").toStdString().c_str(), openMs, firstMs, stripMs,
                ed.HrView()->Beats().size(), pg.median, pg.max, double(baseKb) / 1024.0, peakMb, growthMb);
    // Detaches the file before it is destroyed at the end of this scope.
    ed.SetEcgProcessor(nullptr);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is set unless the caller chose one; this must happen before
    // QApplication is built below.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int paints = 60;
    std::filesystem::path dir = std::filesystem::temp_directory_path();
    std::vector<int> hours;
    // Options are read in flag-value pairs; an unknown flag skips its value, and a last flag with
    // no value is ignored. Non-numbers for --paints or --hours become 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--paints")
            paints = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--dir")
            dir = argv[i + 1];
        else if (a == "--hours")
            hours.push_back(std::max(1, std::atoi(argv[i + 1])));
    }
    if (hours.empty())
        hours = {1, 24};
    QApplication app(argc, argv);
    PaintBench(paints);

    std::printf("(b) record files of 12 leads at 1000 Hz in %s, cached pages dropped: open to first page drawn\n",
                dir.c_str());
    std::printf("| %6s | %8s | %9s | %8s | %14s | %14s | %10s | %9s | %9s | %8s | %9s | %9s |\n", "record", "file MB",
                "written", "open ms", "first page ms", "whole strip ms", "beats", "page med", "page max", "RSS MB", "peak MB", "growth MB");
    // Stops at the first record that fails and exits with 1.
    for (int h : hours)
        if (!FileBench(dir, h))
            return 1;
    std::printf("goal: first page <= 1000 ms; memory growth independent of the length\n");
    return 0;
}
