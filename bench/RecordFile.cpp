// Writes a synthetic 12-lead 1000 Hz record into a .bse file (1 h and 24 h) and
// reads it back: write throughput, time to open, time to read a 10 s window of all
// leads at random places (first from disk after dropping the file's cached pages,
// then again), the time to rebuild the index of a file whose index was lost, and
// the peak resident memory while opening and reading.
#include "bench/ProcessStats.h"
#include "recorder/files/BsecRecordFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using namespace kelvor;
using bench::DropCache;
using bench::ResetPeak;
using bench::StatusKb;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 1000;
constexpr int kLeads = 12;
constexpr int kReply = 100;  // frames per live reply
constexpr std::int64_t kWindow = 10 * kRate;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Write(const std::filesystem::path& path, std::int64_t frames, double& seconds)
{
    // One second of a beat-like shape per lead plus a slow drift, so blocks differ.
    std::vector<std::vector<std::int32_t>> shape(kLeads, std::vector<std::int32_t>(kRate));
    for (int l = 0; l < kLeads; ++l)
        for (int t = 0; t < kRate; ++t)
            shape[l][t] = std::int32_t(204800 * (std::exp(-std::pow((t - 300) / 12.0, 2)) * (1 + 0.1 * l)
                                                 + 0.2 * std::sin(2 * M_PI * t / kRate + l)));
    std::vector<std::vector<std::int32_t>> reply(kLeads, std::vector<std::int32_t>(kReply));
    const auto t0 = Clock::now();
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
                reply[l][i] = shape[l][(t + i) % kRate] + std::int32_t((t / kRate) % 600) * 50;
        f.AddEcgChannelData(reply, t, kReply);
        if (t % kRate == 0) {
            const TBeat beat{std::int32_t(t + 300), 60};
            f.AddBeatsData(&beat, 1);
        }
    }
    f.Close();
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Windows {
    double maxMs = 0, medianMs = 0;
};

Windows ReadWindows(TBsecRecordFile& f, const std::vector<std::int64_t>& starts)
{
    std::vector<double> ms;
    std::int64_t check = 0;
    for (std::int64_t s : starts) {
        const auto t0 = Clock::now();
        for (int l = 0; l < kLeads; ++l)
            check += f.GetEcgChannelBuf(l, s, kWindow)[kWindow / 2];
        check += std::int64_t(f.GetBeatChannelBuf(s, kWindow).size());
        ms.push_back(Ms(Clock::now() - t0));
    }
    if (check == 42)
        std::puts("");  // keeps the reads from being optimised away
    std::sort(ms.begin(), ms.end());
    return {ms.back(), ms[ms.size() / 2]};
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
    std::printf("%-6s %8s %11s %10s %8s %13s %13s %13s %11s %11s %10s\n", "record", "file MB", "write MB/s",
                "x realtime", "open ms", "10s cold max", "10s cold med", "10s warm max", "peak RSS MB",
                "growth MB", "rescan ms");
    for (int hours : {1, 24}) {
        const auto path = dir / ("bench_record_" + std::to_string(hours) + "h.bse");
        const std::int64_t frames = std::int64_t(hours) * 3600 * kRate;
        double writeSec = 0;
        Write(path, frames, writeSec);
        const double mb = double(std::filesystem::file_size(path)) / 1e6;

        std::mt19937_64 rng(hours);
        std::vector<std::int64_t> starts(50);
        for (auto& s : starts)
            s = std::int64_t(rng() % std::uint64_t(frames - kWindow));

        DropCache(path);
        ResetPeak();
        const long baseKb = StatusKb("VmRSS:");
        const auto t0 = Clock::now();
        TBsecRecordFile f(path, rfmRead);
        const double openMs = Ms(Clock::now() - t0);
        if (f.EcgLength() != frames || f.EcgChannelCount() != kLeads) {
            std::fprintf(stderr, "%s reads back %lld frames of %d leads\n", path.c_str(),
                         static_cast<long long>(f.EcgLength()), f.EcgChannelCount());
            return 1;
        }
        const Windows cold = ReadWindows(f, starts);
        const Windows warm = ReadWindows(f, starts);
        const double peakMb = double(StatusKb("VmHWM:")) / 1024.0;
        const double growthMb = double(StatusKb("VmHWM:") - baseKb) / 1024.0;

        const auto t1 = Clock::now();
        f.BuildCueingData();  // what opening a file without its index costs
        const double rescanMs = Ms(Clock::now() - t1);

        std::printf("%4d h %8.0f %11.0f %10.0f %8.2f %13.2f %13.2f %13.2f %11.1f %11.1f %10.0f\n", hours, mb,
                    mb / writeSec, double(frames) / kRate / writeSec, openMs, cold.maxMs, cold.medianMs, warm.maxMs,
                    peakMb, growthMb, rescanMs);
        std::filesystem::remove(path);
    }
    return 0;
}
