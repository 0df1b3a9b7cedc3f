#pragma once
// ECG the emulated recorder sends: a real record (WFDB or .tsr, looped) or a
// synthetic signal, both reproducible. Times are sample numbers at the stream's rate.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvor::sim {

class TSimSource {
public:
    virtual ~TSimSource() = default;
    virtual int SignalCount() const = 0;
    virtual std::string SignalName(int signal) const = 0;
    virtual double ValueMv(int signal, std::int64_t n, int rateHz) = 0;
    // R-peak sample numbers in [from, to), ascending.
    virtual void Beats(std::int64_t from, std::int64_t to, int rateHz, std::vector<std::int64_t>& out) = 0;
};

// Beats with seeded RR jitter around 72 bpm; leads I, II, V1..V6 of different shapes.
std::unique_ptr<TSimSource> MakeGeneratorSource(std::uint64_t seed);
// `path`: a .tsr file, or a WFDB record (with or without ".hea"). Empty on failure.
std::unique_ptr<TSimSource> MakeRecordSource(const std::string& path, std::string* error);

}  // namespace kelvor::sim
