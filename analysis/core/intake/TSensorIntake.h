#pragma once
// TSensorIntake: brings samples into the signal model. Live recordings come from a
// one-lead sensor through its driver module (poll every 10 ms, append, stop on
// command, on the sensor's button, when the engine's buffer is full or when enough
// cycles were collected); stored measurements are fed in one pass.
//
// Threads: everything runs in the model's thread; the poll timer is a timer of that
// thread's event loop and the drivers' notifications arrive as posted messages.
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "analysis/core/intake/SensorDriver.h"
#include "analysis/core/signal/SignalTypes.h"
#include "sensor/core/BatteryState.h"
#include "platform/WindowHandle.h"

namespace tessaryn {

class TSignal;
class TScroller;

// Messages the intake sends to the main window.
inline constexpr unsigned kMsgIntakeProgress = 0x1400;  // wParam 0 start (lParam total), 1 end
inline constexpr unsigned kMsgRecordingStops = 0x1406;
// Driver notifications.
inline constexpr unsigned kMsgUsbSensor = 0x0B77;
inline constexpr unsigned kMsgRadioSensor = 0x0B78;

// What the status area shows of the sensor (the main window draws it).
struct TSensorView {
    bool indicatorVisible = false;   // "Датчик обнаружен:"
    std::string recorderLabel;       // "ZigBee", "Марволен" or empty
    std::string voltageText;         // "3.71V", "USB" or empty (hidden)
    // The battery picture and whether it is visible now (the yellow and red ones blink).
    std::string batteryPicture;      // empty: none
    bool batteryVisible = false;
};

inline constexpr const char* kSensorIndicatorText = "Датчик обнаружен:";
inline constexpr const char* kBatteryGreenPicture = "battery-green";
inline constexpr const char* kBatteryYellowPicture = "battery-yellow";
inline constexpr const char* kBatteryRedPicture = "battery-red";

class TSensorIntake {
public:
    struct Hooks {
        std::function<void()> recordingStarted;  // lays out the axis, disables commands
        std::function<void()> recordingStopped;
        std::function<void()> repaintCharts;
        // The button is honoured only while the main window is the active window.
        std::function<bool()> mainWindowActive;
    };

    // Loads probix_S and probix_RF from `driverDir` (a missing module is no failure:
    // its notifications never arrive). `mainWindow` receives 0x1400 and 0x1406.
    TSensorIntake(TSignal& signal, TScroller& scroller, const std::string& driverDir,
                  platform::WindowHandle mainWindow = 0, Hooks hooks = {});
    ~TSensorIntake();
    TSensorIntake(const TSensorIntake&) = delete;
    TSensorIntake& operator=(const TSensorIntake&) = delete;

    // ---- settings and state -------------------------------------------------------
    std::int32_t SensorKind = skUsbSensor;
    std::int32_t ClockAxisThresholdSec = 1'000'000'000;
    std::int32_t EndTimeSec() const { return endTimeSec_; }
    std::int32_t DropSec() const { return dropSec_; }
    void SetEndTime(std::int32_t sec);
    void SetDropSec(std::int32_t sec);
    bool Recording() const { return recording_; }
    // The partner watcher is active: the sensors' notifications are ignored.
    bool PartnerWatcherActive = false;

    std::uint8_t UsbConnected() const { return usbConnected_; }
    std::uint8_t RadioConnected() const { return radioConnected_; }
    probix::BatteryState BatteryState() const { return batteryState_; }
    double VoltageHigh() const { return voltageHigh_; }
    double VoltageLow() const { return voltageLow_; }
    void setVoltageThresholds(double high, double low) { voltageHigh_ = high, voltageLow_ = low; }
    const TSensorView& view() const { return view_; }
    // Start is possible only with a connected sensor of the chosen kind.
    bool canStart() const;

    const TSensorDriver& usbDriver() const { return usb_; }
    const TSensorDriver& radioDriver() const { return radio_; }
    // The window the drivers notify; the main window may route 0xB77/0xB78 here too.
    platform::WindowHandle notifyWindow() const;
    platform::LResult handleSensorMessage(unsigned msg, platform::WParam w, platform::LParam l);

    // ---- operations ---------------------------------------------------------------
    bool StartRecording();
    void StopRecording();
    // A stored measurement (mV) in one pass; refused (false) while recording.
    bool LoadStoredSignal(std::span<const double> samplesMv, TDateTime start, const std::string& caption,
                          double samplePeriod);
    bool RecalculateSignal();
    // A partner recorder file with the patient taken from it: 0 success, 1 failure.
    int LoadMarvolenFile(const std::filesystem::path& path, int* patientNumber = nullptr);

    // The main window's 500 ms battery tick: the yellow and red pictures blink.
    void batteryTick();
    // One poll of the driver (the timer's work).
    void poll();
    std::int32_t samplesRead() const { return samplesRead_; }

private:
    TSensorDriver& current() { return SensorKind == skRadioSensor ? radio_ : usb_; }
    bool drain();
    void stopNow();
    void usbMessage(platform::WParam w, platform::LParam l);
    void radioMessage(platform::WParam w, platform::LParam l);
    void hideSensor();
    void send(unsigned msg, platform::WParam w, platform::LParam l);

    TSignal& signal_;
    TScroller& scroller_;
    platform::WindowHandle mainWindow_;
    Hooks hooks_;
    TSensorDriver usb_, radio_;
    std::unique_ptr<platform::CallbackWindow> notify_;
    QTimer pollTimer_;
    QElapsedTimer clock_;

    std::int32_t endTimeSec_ = 95;
    std::int32_t dropSec_ = 5;
    bool recording_ = false;
    bool inPoll_ = false;
    bool stopRequested_ = false;
    std::int64_t recordStartMs_ = 0;
    std::int64_t buttonStopMs_ = -1;  // when the button last stopped a recording
    std::int32_t samplesRead_ = 0;

    std::uint8_t usbConnected_ = 0, radioConnected_ = 0;
    probix::BatteryState batteryState_ = probix::BatteryState::bsUnknownOrUsb;
    double voltageHigh_ = 3.6, voltageLow_ = 3.5;
    TSensorView view_;
};

}  // namespace tessaryn
