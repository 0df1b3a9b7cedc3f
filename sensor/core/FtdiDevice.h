#pragma once
// The calls the driver makes on the sensor's FTDI USB-serial chip, one method per
// vendor-library call, with the vendor library's argument values and status codes.
// Implemented on libftdi1 for the real chip, and by the simulated sensor and the
// replay of a captured byte stream.
#include <cstdint>
#include <string>

namespace probix {

// 0 is success; the other numbers follow the vendor library.
enum FtStatus : int {
    ftOk = 0,
    ftInvalidHandle = 1,
    ftDeviceNotFound = 2,
    ftDeviceNotOpened = 3,
    ftIoError = 4,
    ftInsufficientResources = 5,
    ftInvalidParameter = 6,
    ftOtherError = 18,
};

inline constexpr std::uint8_t ftBits8 = 8;
inline constexpr std::uint8_t ftStopBits1 = 0;
inline constexpr std::uint8_t ftParityNone = 0;
inline constexpr std::uint16_t ftFlowNone = 0x0000;
inline constexpr std::uint32_t ftPurgeRx = 1;
inline constexpr std::uint32_t ftPurgeTx = 2;

class TFtdiDevice {
public:
    virtual ~TFtdiDevice() = default;

    // Number of FTDI devices attached (the "number only" listing).
    virtual FtStatus listDevices(std::uint32_t& count) = 0;
    // Opens the first device whose USB product description equals `description`.
    virtual FtStatus openByDescription(const std::string& description) = 0;
    virtual FtStatus setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity) = 0;
    virtual FtStatus setFlowControl(std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) = 0;
    virtual FtStatus setTimeouts(std::uint32_t readMs, std::uint32_t writeMs) = 0;
    virtual FtStatus purge(std::uint32_t mask) = 0;
    virtual FtStatus setLatencyTimer(std::uint8_t ms) = 0;
    virtual FtStatus setBaudRate(std::uint32_t baud) = 0;
    virtual FtStatus setDtr(bool on) = 0;
    virtual FtStatus setRts(bool on) = 0;
    // Bytes waiting in the receive queue and the transmit queue.
    virtual FtStatus getStatus(std::uint32_t& rxBytes, std::uint32_t& txBytes) = 0;
    virtual FtStatus read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) = 0;
    virtual FtStatus write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) = 0;
    virtual FtStatus close() = 0;
};

}  // namespace probix
