#pragma once
// The USB sensor driver: the chip's set-up, the poll that decodes the sensor's bytes
// into the sample ring and tracks the link, battery and button, and the operations
// behind the module's exported functions.
//
// Threads: the poll runs on the driver's own thread every 40 ms while the exported
// functions run on the caller's thread. One lock covers the chip, the parser and the
// link state, so a poll and OpenPort/ClosePort/TurnOnIndicators never interleave (the
// chip keeps the bytes that arrive meanwhile); the ring and the window list have
// their own locks so that ReadBuf and InstallNotifyWndHandle never wait for the chip.
// Notifications are posted, so no window code runs under these locks.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/WindowHandle.h"
#include "sensor/core/Clock.h"
#include "sensor/core/FtdiDevice.h"
#include "sensor/core/PacketParser.h"
#include "sensor/core/SampleRing.h"

namespace probix {

inline constexpr unsigned kNotifyMessage = 0x0B77;
// wParam values of kNotifyMessage
inline constexpr platform::WParam kNotifyButton = 0;
inline constexpr platform::WParam kNotifyLink = 1;
inline constexpr platform::WParam kNotifyBattery = 2;

enum class LinkState : std::uint8_t { lsNoDataEver = 0, lsFlowing = 1, lsStopped = 2 };

inline constexpr const char* kDeviceDescription = "USB-IR(COM)";
inline constexpr const char* kConnectError = "Error connecting to FT_USB device.";
inline constexpr double kVoltageHigh = 3.6;
inline constexpr double kVoltageLow = 3.5;

class TProbixDriver final : private TPacketSink {
public:
    using PostFn = std::function<bool(platform::WindowHandle, unsigned, platform::WParam, platform::LParam)>;

    // `device` may be null (no backend could be made): the driver then stays not
    // connected, like one without a chip.
    TProbixDriver(std::unique_ptr<TFtdiDevice> device, TClock& clock, PostFn post);
    ~TProbixDriver() override;
    TProbixDriver(const TProbixDriver&) = delete;
    TProbixDriver& operator=(const TProbixDriver&) = delete;

    // Opens and configures the chip and wakes the sensor (about 1.3 s of waits).
    bool connect();
    // Lights the indicators, stops the poll thread and closes the chip.
    void disconnect();
    const std::string& errorText() const { return errorText_; }

    // The poll thread; `periodMs` is 40 in the module.
    void startPolling(int periodMs = 40);
    void stopPolling();
    // One poll: read what the chip holds, decode it, wake the sensor, report the link.
    void poll();

    // The exported operations.
    bool openPort();
    void closePort();
    std::int32_t readBuf(std::int16_t* buffer, std::int32_t count);
    bool sensorIsConnected() const { return connected_.load(); }
    void turnOnIndicators(bool first, bool second, bool third, bool momentary);
    std::int32_t installNotifyWndHandle(platform::WindowHandle window);
    bool block(bool on);
    static void voltageThresholds(double& high, double& low) {
        high = kVoltageHigh;
        low = kVoltageLow;
    }

    // State for diagnostics and tests.
    LinkState linkState() const;
    double batteryVolts() const;
    bool acquiring() const;
    std::uint64_t badChecksumCount() const;
    std::uint64_t droppedSampleCount() const { return ring_.droppedCount(); }
    int samplesWaiting() const { return ring_.size(); }
    std::array<std::uint8_t, protocol::kDeviceInfoBytes> deviceInfo() const;

private:
    void onSamples(const std::array<std::uint16_t, protocol::kSamplesPerPacket>& samples) override;
    void onBattery(std::uint16_t raw12) override;
    void onDeviceInfo(std::span<const std::uint8_t, protocol::kDeviceInfoBytes> info) override;
    void onStatus(std::uint8_t status) override;

    bool writeCommand(std::uint8_t command);            // under mutex_
    bool sendRepeated(std::uint8_t command, int gapMs);  // 5 times; under mutex_
    void indicatorsLocked(bool first, bool second, bool third, bool momentary);
    void notifyAll(platform::WParam wParam, platform::LParam lParam);
    void closeDevice();
    void pollLoop(int periodMs);

    std::unique_ptr<TFtdiDevice> device_;
    TClock& clock_;
    PostFn post_;

    mutable std::mutex mutex_;  // chip, parser, link, battery, button
    std::atomic<bool> connected_{false};
    bool opened_ = false;
    bool acquiring_ = false;
    std::atomic<bool> blocked_{false};
    std::string errorText_;

    TPacketParser parser_;
    std::vector<std::uint8_t> readBuffer_;
    enum class DataSeen { dsNever, dsNeverReported, dsSeen } dataSeen_ = DataSeen::dsNever;
    std::int64_t lastDataMs_ = 0;
    std::optional<std::int64_t> lastStatusReportMs_;
    std::optional<std::int64_t> lastButtonReportMs_;
    std::int64_t pollNowMs_ = 0;
    LinkState link_ = LinkState::lsNoDataEver;
    bool buttonLatch_ = false;
    double batteryVolts_ = 0.0;
    std::array<std::uint8_t, protocol::kDeviceInfoBytes> deviceInfo_{};

    TSampleRing ring_;

    std::mutex windowsMutex_;
    std::vector<platform::WindowHandle> windows_;

    std::mutex threadMutex_;
    std::condition_variable threadWake_;
    bool stopThread_ = false;
    std::thread thread_;
};

// round(volts * 100), ties to even.
platform::LParam centivoltsOf(double volts);

}  // namespace probix
