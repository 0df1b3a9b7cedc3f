#pragma once
// WFDB records (.hea header + .dat signal file) as used by the public reference
// databases. Formats 212 and 16 are read; signals sharing a .dat are interleaved
// frame by frame.
#include "tools/ecgio/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ecgio {

struct WfdbSignalInfo {
    std::string fileName;
    int format = 0;
    std::int64_t byteOffset = 0;  // "+n" after the format
    double gain = 200.0;          // ADC units per physical unit; 0 or missing in the header means 200
    int baseline = 0;             // ADC value of physical zero; defaults to adcZero
    std::string units = "mV";
    int adcResolutionBits = 0;
    int adcZero = 0;
    std::optional<int> initialValue;
    std::optional<int> checksum;  // 16-bit sum of all the signal's ADC values
    std::string description;      // the signal name, e.g. "MLII"
};

struct WfdbHeader {
    std::string recordName;
    double fsHz = 250.0;
    std::optional<double> counterFrequencyHz;
    std::optional<std::int64_t> sampleCount;  // samples per signal
    std::vector<WfdbSignalInfo> signals;
    std::vector<std::string> comments;  // '#' lines without the '#'
};

struct WfdbRecord {
    WfdbHeader header;
    // samplesMv[signal][sample] = (adc - baseline) / gain, converted to mV when the
    // units are V or uV; other units are left as they are.
    std::vector<std::vector<double>> samplesMv;
};

Result<WfdbHeader> parseWfdbHeader(std::string_view text);
// `recordPath` names the record without extension, e.g. ".../mitdb/100".
Result<WfdbHeader> readWfdbHeader(const std::filesystem::path& recordPath);

// Signal files are looked up beside the header.
Result<WfdbRecord> readWfdbRecord(const std::filesystem::path& recordPath);

}  // namespace ecgio
