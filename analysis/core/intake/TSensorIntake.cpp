/*
 * Implements the sensor intake. The constructor loads both driver modules, gives them one shared
 * callback window for their notifications and wires the 10 ms poll timer. StartRecording opens the
 * chosen driver's port and begins a live signal. Each poll then drains the driver into the signal
 * model until the model refuses samples, enough cycles are collected or a stop is requested, and
 * stopNow closes the port and finishes the signal. Stored measurements skip the timer and reach
 * the model in one call, with the USB driver blocked meanwhile. Driver messages update the
 * connection codes and the status view the main window draws.
 */
#include "analysis/core/intake/TSensorIntake.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "analysis/core/files/MarvolenFile.h"
#include "analysis/core/signal/SignalFiles.h"
#include "analysis/core/signal/TScroller.h"
#include "analysis/core/signal/TSignal.h"
#include "platform/MessageBox.h"

namespace tessaryn {

namespace {

// ReadBuf is asked for at most this many samples, and drain's two buffers are sized by it.
constexpr int kReadCapacity = 500;      // samples per ReadBuf call
constexpr int kPollMs = 10;
// After the button stops a recording, a press within this many milliseconds does not start a new
// one, so a double press does not restart at once.
constexpr std::int64_t kButtonRestartMs = 500;
// The driver's ring holds 4096 samples: this many full reads empty it, so one tick
// catches up after a slow engine call without starving the event loop.
constexpr int kMaxReadsPerTick = 4096 / kReadCapacity + 1;

// Gives whole days since the epoch date built below, plus the elapsed fraction of the current day,
// the day count this code passes as TDateTime. For example, 36 hours after that epoch gives 1 +
// 0.5 = 1.5.
TDateTime now() {
    const QDateTime t = QDateTime::currentDateTime();
    return static_cast<double>(QDate(1899, 12, 30).daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

// Block(1) for the time of a load, Block(0) on every way out.
class SensorBlock {
public:
    // A driver without a Block function makes this guard do nothing. Otherwise the driver stays
    // blocked until the guard leaves scope, early returns included.
    explicit SensorBlock(probix::api::Block_t block) : block_(block) {
        if (block_) block_(true);
    }
    ~SensorBlock() {
        if (block_) block_(false);
    }
    SensorBlock(const SensorBlock&) = delete;
    SensorBlock& operator=(const SensorBlock&) = delete;

private:
    probix::api::Block_t block_;
};

}  // namespace

TSensorIntake::TSensorIntake(TSignal& signal, TScroller& scroller, const std::string& driverDir,
                             platform::WindowHandle mainWindow, Hooks hooks)
    : signal_(signal), scroller_(scroller), mainWindow_(mainWindow), hooks_(std::move(hooks)) {
    // Started here so that clock_.elapsed() can time the recording start and the button's restart
    // delay.
    clock_.start();
    usb_ = TSensorDriver::load(driverDir, "probix_S", true);
    radio_ = TSensorDriver::load(driverDir, "probix_RF", false);
    // When the USB driver exports no GetVoltageThresholds, the thresholds keep their defaults of
    // 3.6 and 3.5.
    if (usb_.GetVoltageThresholds) usb_.GetVoltageThresholds(&voltageHigh_, &voltageLow_);
    // Both drivers notify this one window, and it routes every message to handleSensorMessage.
    notify_ = std::make_unique<platform::CallbackWindow>(
        [this](unsigned m, platform::WParam w, platform::LParam l) { return handleSensorMessage(m, w, l); });
    if (usb_.InstallNotifyWndHandle) usb_.InstallNotifyWndHandle(notify_->handle());
    if (radio_.InstallNotifyWndHandle) radio_.InstallNotifyWndHandle(notify_->handle());
    // A precise timer keeps the 10 ms interval from being coarsened, so the driver's ring is read
    // often enough.
    pollTimer_.setInterval(kPollMs);
    pollTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pollTimer_, &QTimer::timeout, [this] { poll(); });
}

TSensorIntake::~TSensorIntake() {
    // The timer is stopped first so that no poll runs while the object is being taken apart.
    pollTimer_.stop();
    // Leave the sensor idle; the signal may already be gone, so it is not finished here.
    if (recording_ && current().ClosePort) current().ClosePort();
    notify_.reset();
}

// Returns 0 when there is no callback window.
platform::WindowHandle TSensorIntake::notifyWindow() const { return notify_ ? notify_->handle() : 0; }

void TSensorIntake::send(unsigned msg, platform::WParam w, platform::LParam l) {
    // With no main window (handle 0), progress and stop messages are simply not sent.
    if (mainWindow_) platform::sendMessage(mainWindow_, msg, w, l);
}

void TSensorIntake::SetEndTime(std::int32_t sec) {
    endTimeSec_ = sec;
    // The scroller is only updated once the model has a signal kind set (Kind() not negative).
    if (signal_.Kind() >= 0) scroller_.setTotalSec(sec);
}

void TSensorIntake::SetDropSec(std::int32_t sec) {
    // The transient of a recording already begun stays what BeginSignal was given.
    dropSec_ = sec;
}

bool TSensorIntake::canStart() const {
    if (recording_ || PartnerWatcherActive) return false;
    // Only a connection code of exactly 1 counts as connected; the driver must also report that it
    // can record.
    if (SensorKind == skRadioSensor) return radioConnected_ == 1 && radio_.canRecord();
    return usbConnected_ == 1 && usb_.canRecord();
}

// ---- live recording ---------------------------------------------------------------------

bool TSensorIntake::StartRecording() {
    if (recording_) return false;
    const bool radio = SensorKind == skRadioSensor;
    TSensorDriver& d = current();
    recordStartMs_ = clock_.elapsed();
    // A driver that cannot open the sensor reports it: a recording without a sensor
    // would wait for samples that never come.
    if (!d.canRecord() || !d.OpenPort()) {
        platform::messageBox(radio ? "Ошибка открытия RF сенсора." : "Ошибка открытия сенсора.", "Ошибка",
                             platform::MessageKind::Error);
        return false;
    }
    signal_.ClearIdentity();
    scroller_.setClockMode(false);
    signal_.ClockAxis = false;
    // Room for the requested cycles at up to 1.2 s each, twice over, plus 15 s.
    const double duration =
        signal_.StopAtCycles ? dropSec_ + signal_.CyclesToCollect * 2 * 1.2 + 15 : static_cast<double>(endTimeSec_);
    const std::string caption = signal_.english() ? "Data from sensor" : "Данные с сенсора";
    if (!signal_.BeginSignal(SensorKind, caption, dropSec_, duration, kSensorSamplePeriod, now(), imLive)) {
        // The port opened above is closed again, so a refused signal leaves the sensor idle.
        d.ClosePort();
        return false;
    }
    samplesRead_ = 0;
    scroller_.setTotalSec(endTimeSec_);
    // recording_ is set before the timer starts, so the first poll is not turned away.
    recording_ = true;
    pollTimer_.start();
    if (hooks_.recordingStarted) hooks_.recordingStarted();
    return true;
}

void TSensorIntake::poll() {
    // A handler that pumps the event loop inside an engine call (the cycle highlight
    // pause) must not start a second append: the model would refuse it with 0, which
    // reads as "buffer full".
    if (!recording_ || inPoll_) return;
    inPoll_ = true;
    const bool stop = drain();
    inPoll_ = false;
    // A stop asked for during the drain (see StopRecording) is carried out here, after the guard
    // is cleared.
    if (stop || stopRequested_) stopNow();
}

// Reads what the driver holds; true when the recording must end.
bool TSensorIntake::drain() {
    TSensorDriver& d = current();
    std::array<std::int16_t, kReadCapacity> counts{};
    std::array<double, kReadCapacity> samples{};
    // With 500-sample reads this allows 9 reads, 4500 samples, enough to empty a full 4096-sample
    // ring.
    for (int read = 0; read < kMaxReadsPerTick; ++read) {
        const std::int32_t n = d.ReadBuf(counts.data(), kReadCapacity, 0);
        // No data, or a driver error, ends this tick without stopping the recording.
        if (n <= 0) return false;
        // A driver reporting more than the buffer holds is clamped to the buffer size.
        const std::int32_t taken = std::min(n, kReadCapacity);
        std::copy_n(counts.begin(), taken, samples.begin());  // counts unchanged; the model scales them
        samplesRead_ += taken;
        // The model returning 0 means it can take no more, so the recording ends.
        if (signal_.AppendSamples(samples.data(), taken) == 0) return true;
        if (signal_.StopAtCycles && signal_.goodCycles() >= signal_.CyclesToCollect) return true;
        // A short read means the ring is empty for now.
        if (taken < kReadCapacity) return false;
    }
    return false;
}

void TSensorIntake::StopRecording() {
    if (!recording_ || inPoll_) {
        // Inside a poll, the stop is only flagged; poll calls stopNow once its drain returns.
        if (inPoll_) stopRequested_ = true;
        return;
    }
    // Samples the sensor sent before the command belong to the recording.
    inPoll_ = true;
    // The drain's own stop verdict is not needed, since stopNow follows anyway.
    drain();
    inPoll_ = false;
    stopNow();
}

void TSensorIntake::stopNow() {
    if (!recording_) return;
    // The main window is told before the port closes and before the signal is finished.
    send(kMsgRecordingStops, 0, 0);
    pollTimer_.stop();
    if (current().ClosePort) current().ClosePort();
    recording_ = false;
    stopRequested_ = false;
    signal_.FinishSignal();
    if (hooks_.recordingStopped) hooks_.recordingStopped();
    if (hooks_.repaintCharts) hooks_.repaintCharts();
    // The total length comes from the samples actually received. For example, 25000 samples at
    // 0.004 s give 100 s.
    scroller_.setTotalSec(signal_.receivedCount() * signal_.SamplePeriod());
}

// ---- stored measurements ----------------------------------------------------------------

bool TSensorIntake::LoadStoredSignal(std::span<const double> samplesMv, TDateTime start, const std::string& caption,
                                     double samplePeriod) {
    // A load in the middle of a recording would end it behind the poll's back.
    if (recording_ || samplesMv.empty() || !(samplePeriod > 0.0)) return false;
    // The USB driver stays blocked for the whole load and is released on every return below.
    const SensorBlock block(usb_.Block);
    const auto count = static_cast<std::int32_t>(samplesMv.size());
    send(kMsgIntakeProgress, 0, count);
    const double seconds = count * samplePeriod;
    // Signals shorter than the threshold get a seconds axis, longer ones a clock axis starting at
    // `start`. With the default of 1,000,000,000 s, practically every stored signal gets seconds.
    if (ClockAxisThresholdSec > seconds) {
        scroller_.setClockMode(false);
        signal_.ClockAxis = false;
    } else {
        scroller_.setClockMode(true, start);
        signal_.ClockAxis = true;
    }
    scroller_.setTotalSec(seconds);
    const bool ok = loadStoredSignal(signal_, samplesMv, start, caption, samplePeriod);
    // The end of progress is sent whatever the load returned.
    send(kMsgIntakeProgress, 1, 0);
    return ok;
}

bool TSensorIntake::RecalculateSignal() {
    if (recording_) return false;
    bool ok = false;
    const std::int32_t n = signal_.receivedCount();
    // With no samples, nothing is recalculated and the result stays false, but progress still ends
    // and the scroller is updated.
    if (n > 0) {
        send(kMsgIntakeProgress, 0, n);
        ok = signal_.Recalculate();
    }
    send(kMsgIntakeProgress, 1, 0);
    scroller_.setTotalSec(signal_.receivedCount() * signal_.SamplePeriod());
    return ok;
}

int TSensorIntake::LoadMarvolenFile(const std::filesystem::path& path, int* patientNumber) {
    // A running recording, an unreadable file and a refused load all return 1.
    if (recording_) return 1;
    const MarvolenResult read = readMarvolenFile(path);
    if (!read.ok()) return 1;
    const MarvolenRecording& r = *read.value;
    // The patient number is handed out before the load, so the caller gets it even when the load
    // fails.
    if (patientNumber) *patientNumber = r.patientNumber;
    const TDateTime start = toDateTime(r.start);
    signal_.ClearIdentity();
    const std::string caption = "Пациент " + std::to_string(r.patientNumber) + " - " + dateTimeText(start);
    if (!LoadStoredSignal(r.samplesMv, start, caption, r.samplePeriodSec)) return 1;
    signal_.setUnchanged(true);
    return 0;
}

// ---- driver notifications ---------------------------------------------------------------

platform::LResult TSensorIntake::handleSensorMessage(unsigned msg, platform::WParam w, platform::LParam l) {
    // While the partner watcher is active, every notification is dropped; the result is always 0.
    if (PartnerWatcherActive) return 0;
    // A notification is only handled when it comes from the kind of sensor currently chosen.
    if (msg == kMsgUsbSensor && SensorKind == skUsbSensor) usbMessage(w, l);
    if (msg == kMsgRadioSensor && SensorKind == skRadioSensor) radioMessage(w, l);
    return 0;
}

void TSensorIntake::hideSensor() {
    view_.indicatorVisible = false;
    view_.recorderLabel.clear();
    view_.voltageText.clear();
    view_.batteryPicture.clear();
    view_.batteryVisible = false;
}

void TSensorIntake::usbMessage(platform::WParam w, platform::LParam l) {
    switch (w) {
    case 0: {  // the button
        // Without a mainWindowActive hook, the button is always honoured.
        if (hooks_.mainWindowActive && !hooks_.mainWindowActive()) return;
        if (recording_) {
            StopRecording();
            buttonStopMs_ = clock_.elapsed();
        } else if (buttonStopMs_ < 0 || clock_.elapsed() - buttonStopMs_ > kButtonRestartMs) {
            StartRecording();
        }
        break;
    }
    case 1: {  // the link
        // Only the low byte of lParam carries the link code; any value other than 1 hides the
        // sensor.
        usbConnected_ = static_cast<std::uint8_t>(l & 0xFF);
        if (usbConnected_ == 1) {
            view_.indicatorVisible = true;
        } else {
            hideSensor();
            batteryState_ = probix::BatteryState::bsUnknownOrUsb;
        }
        break;
    }
    case 2: {  // the battery, in hundredths of a volt
        // The state comes from comparing the reported level with the driver's voltage thresholds.
        batteryState_ = probix::batteryStateFor(static_cast<long>(l), voltageHigh_, voltageLow_);
        view_.voltageText = probix::batteryText(static_cast<long>(l));
        switch (batteryState_) {
        case probix::BatteryState::bsGood: view_.batteryPicture = kBatteryGreenPicture; break;
        case probix::BatteryState::bsLow: view_.batteryPicture = kBatteryYellowPicture; break;
        case probix::BatteryState::bsVeryLow: view_.batteryPicture = kBatteryRedPicture; break;
        default: view_.batteryPicture.clear(); break;
        }
        // States other than the three known ones clear the picture, which hides the battery.
        view_.batteryVisible = !view_.batteryPicture.empty();
        break;
    }
    default: break;
    }
}

void TSensorIntake::radioMessage(platform::WParam w, platform::LParam l) {
    // The low byte of lParam is the code for both button and link messages.
    const auto code = static_cast<std::uint8_t>(l & 0xFF);
    if (w == 0) {
        const bool active = !hooks_.mainWindowActive || hooks_.mainWindowActive();
        // Code 0 starts a recording only when the window is active (or no hook is set) and
        // canStart allows it. Code 1 stops a running one.
        if (code == 0 && active && canStart()) StartRecording();
        if (code == 1 && recording_) StopRecording();
    } else if (w == 1) {
        radioConnected_ = code;
        if (code == 1) {
            view_.indicatorVisible = true;
            view_.recorderLabel = "ZigBee";
        } else if (code == 0 || code == 2) {
            hideSensor();
            batteryState_ = probix::BatteryState::bsUnknownOrUsb;
        }
    }
}

// Called every 500 ms: green shows steadily, yellow and red toggle on each call, and any other
// state hides the picture.
void TSensorIntake::batteryTick() {
    switch (batteryState_) {
    case probix::BatteryState::bsGood: view_.batteryVisible = true; break;
    case probix::BatteryState::bsLow:
    case probix::BatteryState::bsVeryLow: view_.batteryVisible = !view_.batteryVisible; break;
    default: view_.batteryVisible = false; break;
    }
}

}  // namespace tessaryn
