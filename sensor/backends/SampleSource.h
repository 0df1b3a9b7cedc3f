#pragma once
// What the simulated sensor measures: 12-bit samples at 512 Hz.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace probix {

class TSampleSource {
public:
    virtual ~TSampleSource() = default;
    virtual std::uint16_t next() = 0;
};

// The sensor's 12-bit value of a voltage in mV (0 mV is 2048; clipped to 0..4095).
std::uint16_t sensorCountOf(double mV);

// A reference record's signal at 512 Hz in the sensor's units, played in a loop.
// Returns null and says why in `error` when the record cannot be read.
std::unique_ptr<TSampleSource> makeRecordSource(const std::string& recordPath, int signal, std::string& error);
// The same conversion, for checks and tools: the whole signal as sensor counts.
std::vector<std::uint16_t> recordToSensorCounts(const std::string& recordPath, int signal, std::string& error);
// 1 mV at 1.2 Hz.
std::unique_ptr<TSampleSource> makeSineSource();
// 0, 1, 2 ... 4095, 0, 1 ...: any lost, repeated or reordered sample shows.
std::unique_ptr<TSampleSource> makeRampSource();

}  // namespace probix
