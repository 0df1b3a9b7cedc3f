#pragma once
// Reads the recordings the command-line tool accepts: .tsr signal files, the partner
// recorder's .ecg files and WFDB records (.hea + .dat), one lead, in mV.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct InputSignal {
    std::vector<double> mv;
    double rateHz = 0.0;
    std::string description;  // what was read, for the summary
};

struct InputResult {
    std::optional<InputSignal> signal;
    std::string error;  // one line, English
};

InputResult loadInput(const std::filesystem::path& path, int lead);

}  // namespace cli
