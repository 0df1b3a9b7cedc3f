/*
 * Gives the benchmarks their shared steps: reading the command line, loading one WFDB signal
 * resampled to 512 Hz, running the engine over a whole measurement, and mapping its R peaks back
 * to sample numbers of the record. The expected order is readLeadAtEngineRate, then analyse on the
 * lead's samples, then rPeaksInFile with the engine's filter delay and the lead's fileRateHz.
 */
#include "bench/BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "tools/ecgio/Resample.h"
#include "tools/ecgio/WfdbRecord.h"

namespace bench {

// Any argument beginning with '-' other than "--repeat" is rejected, and so is an empty argument.
// So is "--repeat" given last with no value, a value stoi throws on, or a count below 1. A later
// folder argument replaces an earlier one.
std::optional<RunOptions> parseRunOptions(int argc, char** argv, int defaultRepeat) {
    RunOptions o;
    o.repeat = defaultRepeat;
    o.ecgOpen = defaultEcgOpenDir();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--repeat" && i + 1 < argc) {
            try {
                o.repeat = std::stoi(argv[++i]);
            } catch (const std::exception&) {
                return std::nullopt;
            }
            if (o.repeat < 1) return std::nullopt;
        } else if (!a.empty() && a[0] != '-') {
            o.ecgOpen = a;
        } else {
            return std::nullopt;
        }
    }
    return o;
}

// SUITE_ECG_OPEN_DIR is a macro supplied by the build.
std::filesystem::path defaultEcgOpenDir() { return SUITE_ECG_OPEN_DIR; }

// Fails on an unreadable record, a signal index out of range or an empty signal. An exception from
// resample becomes a failure prefixed with the path. The file's rate and length are kept so
// callers can map results back to the record.
ecgio::Result<Lead> readLeadAtEngineRate(const std::filesystem::path& recordPath, int signal) {
    auto record = ecgio::readWfdbRecord(recordPath);
    if (!record.ok()) return ecgio::Result<Lead>::failure(record.error);
    auto& samples = record.value->samplesMv;
    if (signal < 0 || static_cast<std::size_t>(signal) >= samples.size() || samples[signal].empty())
        return ecgio::Result<Lead>::failure(recordPath.string() + ": no samples in signal " + std::to_string(signal));
    Lead lead;
    lead.fileRateHz = record.value->header.fsHz;
    lead.fileSamples = static_cast<std::int64_t>(samples[signal].size());
    try {
        lead.mv = ecgio::resample(samples[signal], lead.fileRateHz, kEngineRateHz);
    } catch (const std::exception& e) {
        return ecgio::Result<Lead>::failure(recordPath.string() + ": " + e.what());
    }
    return {std::move(lead), {}};
}

// The measurement's duration is fixed up front by reset, and the samples then go in portions of
// kPortionSamples. The last portion may be shorter: 12 samples go as 5, 5, 2.
void analyse(strovel::TEngine& engine, std::span<const double> samples, double dt, strovel::TStreamData& data,
             strovel::TRitmStruc& rhythm) {
    const double durationSec = static_cast<double>(samples.size()) * dt;
    engine.doer.reset(data, 0.0, durationSec, dt, 1.0, {});
    for (std::size_t at = 0; at < samples.size(); at += kPortionSamples) {
        const auto n = static_cast<int>(std::min<std::size_t>(kPortionSamples, samples.size() - at));
        engine.doer.addData(samples.data() + at, n, data);
    }
    engine.doer.endDataIntake(data, rhythm);
}

std::vector<std::int64_t> rPeaksInFile(const strovel::TStreamData& data, int delaySamples, double engineRateHz,
                                       double fileRateHz) {
    std::vector<std::int64_t> peaks;
    // std::max guards reserve against a negative count.
    peaks.reserve(static_cast<std::size_t>(std::max(0, data.RRCount)));
    for (int k = 0; k < data.RRCount; ++k)
        // Ties to even, as the engine and the command-line tool round.
        peaks.push_back(std::llround(std::nearbyint((data.RRs[k].RPos - delaySamples) * fileRateHz / engineRateHz)));
    return peaks;
}

}  // namespace bench
