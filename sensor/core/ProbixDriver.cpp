/*
 * Drives the sensor through a TFtdiDevice. connect sets up the chip and wakes the sensor. Each
 * poll, normally run by pollLoop on the driver's thread, then feeds the receive queue to the
 * parser, whose sink callbacks fill the ring and record battery, device information and button.
 * Polls also resend the wake-up while data is missing and post link notifications. Operations that
 * write commands take the same mutex_ as poll, and every wait goes through clock_.
 */
#include "sensor/core/ProbixDriver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cfenv>

namespace probix {

using namespace protocol;

namespace {
constexpr int kCommandRepeats = 5;
// A wake-up is resent on each poll once no non-noise byte has arrived for more than this long.
constexpr std::int64_t kWakeUpAfterMs = 333;
constexpr std::int64_t kStatusReportEveryMs = 500;
constexpr std::int64_t kDataStoppedAfterMs = 500;
constexpr std::int64_t kButtonReportGapMs = 1000;
constexpr std::uint32_t kStartupDiscardBytes = 8192;
constexpr std::uint32_t kMaxReadPerPoll = 65536;
}  // namespace

platform::LParam centivoltsOf(double volts) {
    // nearbyint rounds in the current mode, ties to even by default.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(volts * 100.0);
    std::fesetround(saved);
    return static_cast<platform::LParam>(r);
}

TProbixDriver::TProbixDriver(std::unique_ptr<TFtdiDevice> device, TClock& clock, PostFn post)
    : device_(std::move(device)), clock_(clock), post_(std::move(post)) {}

// Polling stops before mutex_ is taken: joining a thread that waits on mutex_ inside poll while
// holding it would deadlock.
TProbixDriver::~TProbixDriver() {
    stopPolling();
    std::lock_guard lock(mutex_);
    closeDevice();
}

void TProbixDriver::closeDevice() {
    if (device_ && opened_) device_->close();
    opened_ = false;
    connected_ = false;
}

bool TProbixDriver::connect() {
    std::lock_guard lock(mutex_);
    if (connected_) return true;
    errorText_.clear();
    // Every failing step leaves the error text set and the chip closed, so connect can be tried
    // again.
    auto fail = [this] {
        errorText_ = kConnectError;
        closeDevice();
        return false;
    };
    if (!device_) return fail();
    std::uint32_t devices = 0;
    if (device_->listDevices(devices) != ftOk || devices == 0) return fail();
    if (device_->openByDescription(kDeviceDescription) != ftOk) return fail();
    opened_ = true;
    if (device_->setDataCharacteristics(ftBits8, ftStopBits1, ftParityNone) != ftOk) return fail();
    if (device_->setFlowControl(ftFlowNone, 0x11, 0x13) != ftOk) return fail();
    if (device_->setTimeouts(2, 2) != ftOk) return fail();
    if (device_->purge(ftPurgeRx | ftPurgeTx) != ftOk) return fail();
    if (device_->setLatencyTimer(1) != ftOk) return fail();
    clock_.sleepMs(100);
    if (device_->setBaudRate(9600) != ftOk) return fail();

    // Wakes the sensor: the modem lines toggled, then a burst of 0x40 at 9600 baud.
    bool ok = device_->setDtr(true) == ftOk && device_->setRts(true) == ftOk && device_->setRts(false) == ftOk &&
              device_->setRts(true) == ftOk && device_->setDtr(false) == ftOk;
    const std::array<std::uint8_t, 32> burst = [] {
        std::array<std::uint8_t, 32> b;
        b.fill(0x40);
        return b;
    }();
    std::uint32_t written = 0;
    ok = ok && device_->write(burst.data(), burst.size(), written) == ftOk && written == burst.size();
    if (!ok) return fail();
    clock_.sleepMs(500);
    // After the burst at 9600 baud, the line is switched to 115200 for the sensor's data.
    if (device_->setDtr(true) != ftOk || device_->setBaudRate(115200) != ftOk) return fail();

    // Decoding and link tracking start over, so a reconnect reports from scratch and no half
    // packet survives.
    parser_.reset();
    ring_.clear();
    dataSeen_ = DataSeen::dsNever;
    lastDataMs_ = 0;
    lastStatusReportMs_.reset();
    lastButtonReportMs_.reset();
    link_ = LinkState::lsNoDataEver;
    buttonLatch_ = false;
    clock_.sleepMs(200);
    if (device_->purge(ftPurgeRx | ftPurgeTx) != ftOk) return fail();
    clock_.sleepMs(500);
    // Whatever the burst stirred up is not data.
    std::uint32_t rx = 0, tx = 0;
    if (device_->getStatus(rx, tx) == ftOk && rx > 0) {
        // At most 8192 bytes are discarded; anything beyond stays queued and reaches the parser on
        // the first poll.
        std::vector<std::uint8_t> junk(std::min(rx, kStartupDiscardBytes));
        std::uint32_t got = 0;
        device_->read(junk.data(), static_cast<std::uint32_t>(junk.size()), got);
    }
    // Set last: poll ignores the chip until set-up is complete.
    connected_ = true;
    return true;
}

void TProbixDriver::disconnect() {
    if (connected_) {
        // Each call takes mutex_ and sleeps 250 ms, about 1.25 s in all before polling stops.
        for (int i = 0; i < kCommandRepeats; ++i) turnOnIndicators(true, true, true, false);
    }
    stopPolling();
    std::lock_guard lock(mutex_);
    if (connected_ && device_) device_->purge(ftPurgeRx | ftPurgeTx);
    closeDevice();
    acquiring_ = false;
}

void TProbixDriver::startPolling(int periodMs) {
    std::lock_guard lock(threadMutex_);
    if (thread_.joinable()) return;
    stopThread_ = false;
    thread_ = std::thread([this, periodMs] { pollLoop(periodMs); });
}

void TProbixDriver::stopPolling() {
    {
        std::lock_guard lock(threadMutex_);
        stopThread_ = true;
    }
    threadWake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TProbixDriver::pollLoop(int periodMs) {
    using namespace std::chrono;
    const auto period = milliseconds(std::max(1, periodMs));
    auto next = steady_clock::now();
    std::unique_lock lock(threadMutex_);
    while (!stopThread_) {
        next += period;
        // The wait releases threadMutex_ and returns true once stopThread_ is set, ending the loop
        // without a last poll.
        if (threadWake_.wait_until(lock, next, [this] { return stopThread_; })) break;
        // A poll that ran long is not made up for by a burst of polls.
        if (next < steady_clock::now() - period) next = steady_clock::now();
        if (blocked_) continue;
        // threadMutex_ is released during the poll so that stopPolling can set the flag without
        // waiting for the chip.
        lock.unlock();
        poll();
        lock.lock();
    }
}

void TProbixDriver::poll() {
    std::lock_guard lock(mutex_);
    if (!connected_ || !device_) return;
    const std::int64_t now = clock_.nowMs();
    // Kept for onStatus, which runs inside the parser and has no time of its own.
    pollNowMs_ = now;

    std::uint32_t rx = 0, tx = 0;
    if (device_->getStatus(rx, tx) == ftOk && rx > 0) {
        readBuffer_.resize(std::min(rx, kMaxReadPerPoll));
        std::uint32_t got = 0;
        if (device_->read(readBuffer_.data(), static_cast<std::uint32_t>(readBuffer_.size()), got) == ftOk &&
            got > 0) {
            got = std::min<std::uint32_t>(got, static_cast<std::uint32_t>(readBuffer_.size()));
            const std::span<const std::uint8_t> bytes(readBuffer_.data(), got);
            // Only bytes that are not line noise count as data, but every byte goes to the parser.
            if (std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return !isLineNoise(b); })) {
                lastDataMs_ = now;
                dataSeen_ = DataSeen::dsSeen;
            }
            parser_.feed(bytes, *this);
        }
    }

    if (dataSeen_ != DataSeen::dsSeen || now - lastDataMs_ > kWakeUpAfterMs) {
        writeCommand(kCmdWakeUp);
        clock_.sleepMs(10);
    }

    // Link reports go out on the first poll, then once more than 500 ms have passed. With no data,
    // the first report is 0 and later ones 2. Battery is posted only with 1.
    if (!lastStatusReportMs_ || now - *lastStatusReportMs_ > kStatusReportEveryMs) {
        lastStatusReportMs_ = now;
        if (dataSeen_ == DataSeen::dsNever) {
            dataSeen_ = DataSeen::dsNeverReported;
            link_ = LinkState::lsNoDataEver;
            notifyAll(kNotifyLink, 0);
        } else if (dataSeen_ == DataSeen::dsNeverReported || now - lastDataMs_ > kDataStoppedAfterMs) {
            link_ = LinkState::lsStopped;
            notifyAll(kNotifyLink, 2);
        } else {
            link_ = LinkState::lsFlowing;
            notifyAll(kNotifyLink, 1);
            notifyAll(kNotifyBattery, centivoltsOf(batteryVolts_));
        }
    }
}

void TProbixDriver::onSamples(const std::array<std::uint16_t, kSamplesPerPacket>& samples) { ring_.push(samples); }

void TProbixDriver::onBattery(std::uint16_t raw12) { batteryVolts_ = protocol::batteryVolts(raw12); }

void TProbixDriver::onDeviceInfo(std::span<const std::uint8_t, kDeviceInfoBytes> info) {
    std::copy(info.begin(), info.end(), deviceInfo_.begin());
}

void TProbixDriver::onStatus(std::uint8_t status) {
    // Reported while acquiring too: the application stops a recording with the button.
    if (status & kStatusButton) {
        // The latch is set only while the link flows; a status without the button bit then
        // releases it and reports one press.
        if (link_ == LinkState::lsFlowing) buttonLatch_ = true;
    } else if (buttonLatch_) {
        buttonLatch_ = false;
        // Presses are reported at most once per 1000 ms: after a report at 1000, a release at 1500
        // is dropped and one at 2100 is posted.
        if (!lastButtonReportMs_ || pollNowMs_ - *lastButtonReportMs_ > kButtonReportGapMs) {
            lastButtonReportMs_ = pollNowMs_;
            notifyAll(kNotifyButton, 0);
        }
    }
}

bool TProbixDriver::writeCommand(std::uint8_t command) {
    const std::uint8_t bytes[2] = {kCommandPrefix, command};
    std::uint32_t written = 0;
    return device_->write(bytes, 2, written) == ftOk && written == 2;
}

bool TProbixDriver::sendRepeated(std::uint8_t command, int gapMs) {
    bool any = false;
    for (int i = 0; i < kCommandRepeats; ++i) {
        if (i > 0 && gapMs > 0) clock_.sleepMs(gapMs);
        // writeCommand comes first so the || never skips it; one successful write of the five is
        // enough.
        any = writeCommand(command) || any;
    }
    return any;
}

bool TProbixDriver::openPort() {
    std::lock_guard lock(mutex_);
    if (!connected_) return false;
    acquiring_ = true;
    indicatorsLocked(false, false, false, false);
    // Indicators go off first, then the start command goes out five times 50 ms apart, about 450
    // ms of waits in all.
    const bool sent = sendRepeated(kCmdStart, 50);
    ring_.discard();
    // A sensor that never heard the start command will send nothing: say so.
    if (!sent) acquiring_ = false;
    return sent;
}

void TProbixDriver::closePort() {
    std::lock_guard lock(mutex_);
    if (!connected_) return;
    // Moves the button throttle to now, so a release within 1000 ms after stopping posts no button
    // notification.
    lastButtonReportMs_ = clock_.nowMs();
    sendRepeated(kCmdStop, 50);
    acquiring_ = false;
}

std::int32_t TProbixDriver::readBuf(std::int16_t* buffer, std::int32_t count) {
    // Takes no mutex_: the ring has its own lock, so reading never waits for a poll.
    if (!connected_) return 0;
    return ring_.read(buffer, count);
}

void TProbixDriver::turnOnIndicators(bool first, bool second, bool third, bool momentary) {
    std::lock_guard lock(mutex_);
    if (connected_) indicatorsLocked(first, second, third, momentary);
}

void TProbixDriver::indicatorsLocked(bool first, bool second, bool third, bool momentary) {
    // Indicator bits 1, 2 and 4 are or'ed into the command; first and third give kCmdIndicators |
    // 5.
    const auto command =
        static_cast<std::uint8_t>(kCmdIndicators | (first ? 1 : 0) | (second ? 2 : 0) | (third ? 4 : 0));
    // The momentary form goes out first and the plain form 250 ms later, each five times.
    sendRepeated(static_cast<std::uint8_t>(command | (momentary ? kIndicatorMomentary : 0)), 0);
    clock_.sleepMs(250);
    sendRepeated(command, 0);
}

std::int32_t TProbixDriver::installNotifyWndHandle(platform::WindowHandle window) {
    if (window == 0) return -1;
    std::lock_guard lock(windowsMutex_);
    // A window registered twice would get every notification twice.
    const auto it = std::find(windows_.begin(), windows_.end(), window);
    if (it != windows_.end()) return static_cast<std::int32_t>(it - windows_.begin());
    windows_.push_back(window);
    return static_cast<std::int32_t>(windows_.size() - 1);
}

bool TProbixDriver::block(bool on) {
    blocked_ = on;
    return on;
}

void TProbixDriver::notifyAll(platform::WParam wParam, platform::LParam lParam) {
    // The list is copied under windowsMutex_ and posted from outside it, so registering a window
    // never waits on a post.
    std::vector<platform::WindowHandle> windows;
    {
        std::lock_guard lock(windowsMutex_);
        windows = windows_;
    }
    if (!post_) return;
    for (platform::WindowHandle w : windows) post_(w, kNotifyMessage, wParam, lParam);
}

LinkState TProbixDriver::linkState() const {
    std::lock_guard lock(mutex_);
    return link_;
}

double TProbixDriver::batteryVolts() const {
    std::lock_guard lock(mutex_);
    return batteryVolts_;
}

bool TProbixDriver::acquiring() const {
    std::lock_guard lock(mutex_);
    return acquiring_;
}

std::uint64_t TProbixDriver::badChecksumCount() const {
    std::lock_guard lock(mutex_);
    return parser_.badChecksumCount();
}

std::array<std::uint8_t, kDeviceInfoBytes> TProbixDriver::deviceInfo() const {
    std::lock_guard lock(mutex_);
    return deviceInfo_;
}

}  // namespace probix
