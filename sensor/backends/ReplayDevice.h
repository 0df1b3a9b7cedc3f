#pragma once
// A captured byte stream of the sensor (from a real sensor or written by
// probix-sim) played through the driver as if the chip received it. The file's bytes
// flow while streaming is switched on (from a start command to a stop command) at
// the sensor's average byte rate; at the end of the file the line falls silent.
// While not streaming it sends a status report (0x30 0x00) every 100 ms, as an idle
// sensor does, so the application sees a connected sensor and offers to start.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sensor/core/Clock.h"
#include "sensor/core/FtdiDevice.h"

namespace probix {

class TReplayDevice final : public TFtdiDevice {
public:
    // 32 sample packets of 39 bytes and 10 status reports of 2 bytes a second.
    static constexpr double kBytesPerSecond = 32 * 39 + 10 * 2;

    TReplayDevice(std::vector<std::uint8_t> bytes, TClock& clock, double bytesPerSecond = kBytesPerSecond);
    // Reads the whole file; returns null and says why in `error` when it cannot.
    static std::unique_ptr<TReplayDevice> fromFile(const std::string& path, TClock& clock, std::string& error);

    FtStatus listDevices(std::uint32_t& count) override;
    FtStatus openByDescription(const std::string& description) override;
    FtStatus setDataCharacteristics(std::uint8_t, std::uint8_t, std::uint8_t) override { return state(); }
    FtStatus setFlowControl(std::uint16_t, std::uint8_t, std::uint8_t) override { return state(); }
    FtStatus setTimeouts(std::uint32_t, std::uint32_t) override { return state(); }
    FtStatus purge(std::uint32_t mask) override;
    FtStatus setLatencyTimer(std::uint8_t) override { return state(); }
    FtStatus setBaudRate(std::uint32_t baud) override;
    FtStatus setDtr(bool) override { return state(); }
    FtStatus setRts(bool) override { return state(); }
    FtStatus getStatus(std::uint32_t& rxBytes, std::uint32_t& txBytes) override;
    FtStatus read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
    FtStatus write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override;
    FtStatus close() override;

    // How many of the file's bytes have been delivered.
    std::size_t delivered() const;

private:
    FtStatus state() const { return open_ ? ftOk : ftInvalidHandle; }
    void generateUntil(std::int64_t nowMs);

    mutable std::mutex mutex_;
    std::vector<std::uint8_t> bytes_;
    TClock& clock_;
    double bytesPerSecond_;
    bool open_ = false;
    bool lineUp_ = false;
    bool streaming_ = false;
    bool commandPrefix_ = false;
    std::int64_t streamStartMs_ = 0;
    std::size_t streamStartAt_ = 0;  // file position when streaming started
    std::size_t at_ = 0;
    std::int64_t nextStatusMs_ = 0;
    std::vector<std::uint8_t> rx_;
};

}  // namespace probix
