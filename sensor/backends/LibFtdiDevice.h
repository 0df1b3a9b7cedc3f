#pragma once
// The sensor's FTDI chip through libftdi1 (on libusb). libftdi detaches the kernel's
// ftdi_sio driver from the interface when it opens the device, and the user needs
// access to the USB device node (see sensor/README.md for the udev rule).
#include <cstdint>
#include <string>
#include <vector>

#include "sensor/core/FtdiDevice.h"

struct ftdi_context;

namespace probix {

class TLibFtdiDevice final : public TFtdiDevice {
public:
    TLibFtdiDevice() = default;
    ~TLibFtdiDevice() override;
    TLibFtdiDevice(const TLibFtdiDevice&) = delete;
    TLibFtdiDevice& operator=(const TLibFtdiDevice&) = delete;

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

    // libftdi's text for the last failure.
    std::string lastError() const { return lastError_; }

private:
    bool ensureContext();
    FtStatus check(int rc);
    FtStatus fillReceived();

    ftdi_context* ftdi_ = nullptr;
    bool open_ = false;
    std::vector<std::uint8_t> received_;  // read from the chip, not yet taken
    std::string lastError_;
};

}  // namespace probix
