#pragma once
// What both benchmarks share: the reference data, the signal at the engine's rate,
// and one pass of the engine fed the way the application feeds it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/TAlgDoer.h"
#include "tools/ecgio/Result.h"

namespace bench {

// Options shared by the benchmarks: `--repeat N` (best of N runs) and an optional
// folder of the reference data.
struct RunOptions {
    int repeat = 1;
    std::filesystem::path ecgOpen;
};

// nullopt on a malformed command line.
std::optional<RunOptions> parseRunOptions(int argc, char** argv, int defaultRepeat);

inline constexpr double kEngineRateHz = 512.0;
// The application hands the engine 5 samples at a time; so do we.
inline constexpr int kPortionSamples = 5;

// The reference data folder this build was configured with.
std::filesystem::path defaultEcgOpenDir();

struct Lead {
    std::vector<double> mv;  // at kEngineRateHz
    double fileRateHz = 0.0;
    std::int64_t fileSamples = 0;
};

// One signal of a WFDB record, resampled to the engine's rate.
ecgio::Result<Lead> readLeadAtEngineRate(const std::filesystem::path& recordPath, int signal = 0);

// reset, addData in portions, endDataIntake: a whole measurement on `engine`.
void analyse(strovel::TEngine& engine, std::span<const double> samples, double dt, strovel::TStreamData& data,
             strovel::TRitmStruc& rhythm);

// R peaks as sample numbers of the record at `fileRateHz`: the engine reports them
// in its filtered signal, which trails the input by `delaySamples`.
std::vector<std::int64_t> rPeaksInFile(const strovel::TStreamData& data, int delaySamples, double engineRateHz,
                                       double fileRateHz);

}  // namespace bench
