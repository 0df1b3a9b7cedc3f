#pragma once
// A sensor behind an FTDI chip, in software: it speaks the sensor's byte protocol at
// the sensor's pace on the given clock, so everything above the chip (parser, ring,
// link tracking, notifications) runs as with the real one.
//
// Behaviour: silent until the line runs at 115200 baud and a command arrives (the
// wake-up, or any other); awake, it sends its device information once, a status
// report every 100 ms and, while not streaming, a battery packet every second.
// Between a start and a stop command it streams 16 samples per packet at 512 Hz
// (32 packets per second). A schedule adds button presses (held 200 ms), battery
// voltages and link losses: during a loss the line carries only idle 0xFF bytes and
// afterwards the sensor stays silent until it is woken again.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sensor/backends/SampleSource.h"
#include "sensor/core/Clock.h"
#include "sensor/core/FtdiDevice.h"

namespace probix {

struct TSimSchedule {
    struct Battery {
        std::int64_t atMs;
        double volts;  // 0: powered from USB
    };
    struct Loss {
        std::int64_t fromMs, toMs;
    };
    std::vector<std::int64_t> buttonPressMs;
    std::vector<Battery> battery;
    std::vector<Loss> losses;

    // Items separated by blanks, commas or semicolons, times in seconds from the
    // moment the chip is opened: "button@3", "battery=3.45@20", "loss@10-12".
    // Returns nothing and says why in `error` for a malformed text.
    static std::optional<TSimSchedule> parse(const std::string& text, std::string& error);
};

class TSimulatedSensor final : public TFtdiDevice {
public:
    static constexpr int kButtonHoldMs = 200;
    static constexpr int kStatusEveryMs = 100;
    static constexpr int kBatteryEveryMs = 1000;
    static constexpr double kDefaultBatteryVolts = 3.9;
    static constexpr std::size_t kReceiveQueueBytes = 65536;

    TSimulatedSensor(std::unique_ptr<TSampleSource> source, TSimSchedule schedule, TClock& clock);

    FtStatus listDevices(std::uint32_t& count) override;
    FtStatus openByDescription(const std::string& description) override;
    FtStatus setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity) override;
    FtStatus setFlowControl(std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) override;
    FtStatus setTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
    FtStatus purge(std::uint32_t mask) override;
    FtStatus setLatencyTimer(std::uint8_t ms) override;
    FtStatus setBaudRate(std::uint32_t baud) override;
    FtStatus setDtr(bool on) override;
    FtStatus setRts(bool on) override;
    FtStatus getStatus(std::uint32_t& rxBytes, std::uint32_t& txBytes) override;
    FtStatus read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
    FtStatus write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override;
    FtStatus close() override;

    // What the sensor has been told, for tests and demonstrations.
    bool streaming() const;
    std::uint8_t lastIndicatorCommand() const;
    int commandCount(std::uint8_t command) const;
    std::uint64_t samplesMeasured() const;

private:
    void generateUntil(std::int64_t t);
    void handleCommand(std::uint8_t command, std::int64_t t);
    bool inLoss(std::int64_t t) const;
    bool buttonHeld(std::int64_t t) const;
    std::uint16_t batteryRawAt(std::int64_t t) const;
    void emit(std::initializer_list<std::uint8_t> bytes);
    void emitPacket(std::uint8_t type, const std::uint8_t* payload, std::size_t n);
    std::int64_t nextPacketDue() const;
    std::int64_t rel() const;

    mutable std::mutex mutex_;
    std::unique_ptr<TSampleSource> source_;
    TSimSchedule schedule_;
    TClock& clock_;

    bool open_ = false;
    std::int64_t openedAtMs_ = 0;
    bool lineUp_ = false;  // at 115200 baud
    bool awake_ = false;
    bool streaming_ = false;
    std::int64_t streamStartMs_ = 0;
    std::uint64_t packetIndex_ = 0;
    std::uint64_t samplesMeasured_ = 0;
    std::int64_t nextStatusMs_ = 0;
    std::int64_t nextBatteryMs_ = 0;
    bool commandPrefix_ = false;
    std::uint8_t indicators_ = 0;
    int commandCounts_[256] = {};
    std::vector<std::uint8_t> rx_;
};

}  // namespace probix
