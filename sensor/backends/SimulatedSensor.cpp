/*
 * Emulates the sensor behind the FTDI device interface, producing its byte stream from the clock
 * each time the driver touches the device. Time counts from opening. Setting 115200 baud brings
 * the line up, and the first command after that wakes the sensor with a device-info packet. From
 * then on, status bytes, battery packets and, after a start command, sample packets are queued in
 * time order. A parsed TSimSchedule adds button presses, battery voltage steps, and loss intervals
 * during which commands are dropped, status slots become 0xFF and the sensor falls asleep.
 */
#include "sensor/backends/SimulatedSensor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "sensor/core/Protocol.h"

namespace probix {

using namespace protocol;

namespace {

// Parses seconds as a number that must use the whole text, be finite and lie in 0..1e7, then
// rounds to milliseconds: "1.5" gives 1500, while "2s" or "-1" gives nothing.
std::optional<std::int64_t> secondsToMs(const std::string& text) {
    try {
        std::size_t used = 0;
        const double s = std::stod(text, &used);
        if (used != text.size() || !std::isfinite(s) || s < 0 || s > 1e7) return std::nullopt;
        return static_cast<std::int64_t>(std::llround(s * 1000.0));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<TSimSchedule> TSimSchedule::parse(const std::string& text, std::string& error) {
    TSimSchedule s;
    std::string normalised = text;
    // Commas and semicolons act as spaces, so "button@1,loss@2-3" parses the same as "button@1
    // loss@2-3".
    std::replace_if(normalised.begin(), normalised.end(), [](char c) { return c == ',' || c == ';'; }, ' ');
    std::istringstream in(normalised);
    std::string item;
    while (in >> item) {
        const auto at = item.find('@');
        const std::string what = item.substr(0, at);
        const std::string when = at == std::string::npos ? std::string() : item.substr(at + 1);
        // Every item needs an @; an item without one fails.
        bool ok = at != std::string::npos;
        if (ok && what == "button") {
            const auto ms = secondsToMs(when);
            ok = ms.has_value();
            if (ok) s.buttonPressMs.push_back(*ms);
        } else if (ok && what.rfind("battery=", 0) == 0) {
            const auto ms = secondsToMs(when);
            double volts = -1;
            try {
                std::size_t used = 0;
                // The voltage is the text after "battery=" and must be used up whole:
                // "battery=3.7@10" gives 3.7 V at 10000 ms.
                volts = std::stod(what.substr(8), &used);
                if (used != what.size() - 8) volts = -1;
            } catch (...) {
            }
            ok = ms.has_value() && volts >= 0 && volts < 5.0;
            if (ok) s.battery.push_back({*ms, volts});
        } else if (ok && what == "loss") {
            const auto dash = when.find('-');
            const auto from = dash == std::string::npos ? std::nullopt : secondsToMs(when.substr(0, dash));
            const auto to = dash == std::string::npos ? std::nullopt : secondsToMs(when.substr(dash + 1));
            // A loss needs both ends and a positive length: "loss@2-5" gives 2000..5000 ms, while
            // "loss@5-2" and "loss@3" fail.
            ok = from && to && *from < *to;
            if (ok) s.losses.push_back({*from, *to});
        } else {
            ok = false;
        }
        if (!ok) {
            error = "bad item in the simulated sensor's schedule: \"" + item +
                    "\" (expected button@S, battery=V@S with V below 5, loss@S1-S2)";
            // The first bad item fails the whole schedule.
            return std::nullopt;
        }
    }
    // Battery steps are sorted because batteryRawAt takes the last step reached. Button presses
    // and losses are only searched with any_of, so their order does not matter.
    std::sort(s.battery.begin(), s.battery.end(), [](const auto& a, const auto& b) { return a.atMs < b.atMs; });
    return s;
}

TSimulatedSensor::TSimulatedSensor(std::unique_ptr<TSampleSource> source, TSimSchedule schedule, TClock& clock)
    : source_(std::move(source)), schedule_(std::move(schedule)), clock_(clock) {}

// All timing in this class is relative to opening, so the schedule's seconds count from open.
std::int64_t TSimulatedSensor::rel() const { return clock_.nowMs() - openedAtMs_; }

FtStatus TSimulatedSensor::listDevices(std::uint32_t& count) {
    count = 1;
    return ftOk;
}

FtStatus TSimulatedSensor::openByDescription(const std::string& description) {
    std::lock_guard lock(mutex_);
    if (open_) return ftDeviceNotOpened;  // one handle at a time, as with the chip
    open_ = true;
    openedAtMs_ = clock_.nowMs();
    // Reopening starts a fresh session: line down, sensor asleep, not streaming.
    lineUp_ = awake_ = streaming_ = false;
    return ftOk;
}

FtStatus TSimulatedSensor::setDataCharacteristics(std::uint8_t, std::uint8_t, std::uint8_t) {
    return open_ ? ftOk : ftInvalidHandle;
}
FtStatus TSimulatedSensor::setFlowControl(std::uint16_t, std::uint8_t, std::uint8_t) {
    return open_ ? ftOk : ftInvalidHandle;
}
FtStatus TSimulatedSensor::setTimeouts(std::uint32_t, std::uint32_t) { return open_ ? ftOk : ftInvalidHandle; }
FtStatus TSimulatedSensor::setLatencyTimer(std::uint8_t) { return open_ ? ftOk : ftInvalidHandle; }
FtStatus TSimulatedSensor::setDtr(bool) { return open_ ? ftOk : ftInvalidHandle; }
FtStatus TSimulatedSensor::setRts(bool) { return open_ ? ftOk : ftInvalidHandle; }

FtStatus TSimulatedSensor::setBaudRate(std::uint32_t baud) {
    std::lock_guard lock(mutex_);
    if (!open_) return ftInvalidHandle;
    const std::int64_t t = rel();
    // Events due under the old line state are generated before the state changes.
    generateUntil(t);
    lineUp_ = baud == 115200;
    // Status and battery reports fall due at once and then repeat on their own periods.
    nextStatusMs_ = nextBatteryMs_ = t;
    return ftOk;
}

FtStatus TSimulatedSensor::purge(std::uint32_t mask) {
    std::lock_guard lock(mutex_);
    if (!open_) return ftInvalidHandle;
    // Generating first lets an RX purge also drop bytes that were already due.
    generateUntil(rel());
    if (mask & ftPurgeRx) rx_.clear();
    return ftOk;
}

FtStatus TSimulatedSensor::getStatus(std::uint32_t& rxBytes, std::uint32_t& txBytes) {
    std::lock_guard lock(mutex_);
    if (!open_) return ftInvalidHandle;
    generateUntil(rel());
    rxBytes = static_cast<std::uint32_t>(rx_.size());
    txBytes = 0;
    return ftOk;
}

FtStatus TSimulatedSensor::read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
    std::lock_guard lock(mutex_);
    got = 0;
    if (!open_) return ftInvalidHandle;
    generateUntil(rel());
    got = static_cast<std::uint32_t>(std::min<std::size_t>(count, rx_.size()));
    if (got > 0) {
        std::memcpy(buffer, rx_.data(), got);
        rx_.erase(rx_.begin(), rx_.begin() + got);
    }
    return ftOk;
}

FtStatus TSimulatedSensor::write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) {
    std::lock_guard lock(mutex_);
    written = 0;
    if (!open_) return ftInvalidHandle;
    const std::int64_t t = rel();
    generateUntil(t);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t b = data[i];
        // Bytes written while the line is down are dropped before prefix handling, so they neither
        // start nor complete a command.
        if (!lineUp_) continue;  // at 9600 baud the sensor hears noise
        if (commandPrefix_) {
            commandPrefix_ = false;
            // During a loss the code byte is consumed but the command is lost. t is the time of
            // the write call, the same for every byte in it.
            if (!inLoss(t)) handleCommand(b, t);
        } else if (b == kCommandPrefix) {
            commandPrefix_ = true;
        }
    }
    written = count;
    return ftOk;
}

FtStatus TSimulatedSensor::close() {
    std::lock_guard lock(mutex_);
    if (!open_) return ftInvalidHandle;
    open_ = lineUp_ = awake_ = streaming_ = false;
    rx_.clear();
    return ftOk;
}

bool TSimulatedSensor::streaming() const {
    std::lock_guard lock(mutex_);
    return streaming_;
}

std::uint8_t TSimulatedSensor::lastIndicatorCommand() const {
    std::lock_guard lock(mutex_);
    return indicators_;
}

int TSimulatedSensor::commandCount(std::uint8_t command) const {
    std::lock_guard lock(mutex_);
    return commandCounts_[command];
}

std::uint64_t TSimulatedSensor::samplesMeasured() const {
    std::lock_guard lock(mutex_);
    return samplesMeasured_;
}

void TSimulatedSensor::handleCommand(std::uint8_t command, std::int64_t t) {
    // Every command is counted, known or not. Any command wakes a sleeping sensor, which first
    // sends a device-info packet, its text padded with zeros, and restarts its status and battery
    // timers.
    ++commandCounts_[command];
    if (!awake_) {
        awake_ = true;
        std::uint8_t info[kDeviceInfoBytes] = {};
        const char text[] = "PROBIX-S SIMULATED 1.0";
        std::memcpy(info, text, sizeof text - 1);
        emitPacket(kTypeDeviceInfo, info, sizeof info);
        nextStatusMs_ = nextBatteryMs_ = t;
    }
    if (command == kCmdStart) {
        // A start while already streaming keeps the running packet timing and index.
        if (!streaming_) {
            streaming_ = true;
            streamStartMs_ = t;
            packetIndex_ = 0;
        }
    } else if (command == kCmdStop) {
        streaming_ = false;
    } else if ((command & 0x78) == kCmdIndicators) {
        indicators_ = command;
    }
}

bool TSimulatedSensor::inLoss(std::int64_t t) const {
    // Loss intervals are half-open: loss@2-5 covers 2000 <= t < 5000.
    return std::any_of(schedule_.losses.begin(), schedule_.losses.end(),
                       [t](const auto& l) { return t >= l.fromMs && t < l.toMs; });
}

bool TSimulatedSensor::buttonHeld(std::int64_t t) const {
    // Each press holds the button for kButtonHoldMs from its time.
    return std::any_of(schedule_.buttonPressMs.begin(), schedule_.buttonPressMs.end(),
                       [t](std::int64_t p) { return t >= p && t < p + kButtonHoldMs; });
}

std::uint16_t TSimulatedSensor::batteryRawAt(std::int64_t t) const {
    double volts = kDefaultBatteryVolts;
    for (const auto& b : schedule_.battery)
        if (b.atMs <= t) volts = b.volts;
    // The last step at or before t wins, otherwise the default applies. Volts are scaled to 12
    // bits of kBatteryVoltsFullScale and clamped to 0..4095.
    return static_cast<std::uint16_t>(std::clamp<long>(std::lround(volts / kBatteryVoltsFullScale * 4096.0), 0, 4095));
}

std::int64_t TSimulatedSensor::nextPacketDue() const {
    // Packet k carries samples 16k .. 16k + 15 and leaves once the last is measured.
    const std::int64_t samplesByThen = static_cast<std::int64_t>(packetIndex_ + 1) * kSamplesPerPacket;
    // Rounds up to a whole millisecond. At 16 samples a packet and 512 Hz, packet 0 is due at
    // 16000/512 = 31.25, giving 32 ms after start, and packet 1 at 62.5, giving 63 ms.
    return streamStartMs_ + (samplesByThen * 1000 + kSampleRateHz - 1) / kSampleRateHz;
}

void TSimulatedSensor::emit(std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        if (rx_.size() < kReceiveQueueBytes) rx_.push_back(b);  // a full queue loses what comes
}

void TSimulatedSensor::emitPacket(std::uint8_t type, const std::uint8_t* payload, std::size_t n) {
    // Frame: start byte, length (payload plus the type byte), type, payload, then a one-byte sum
    // of all the earlier bytes modulo 256.
    const auto length = static_cast<std::uint8_t>(n + 1);
    std::uint8_t sum = static_cast<std::uint8_t>(kPacketStart + length + type);
    emit({kPacketStart, length, type});
    for (std::size_t i = 0; i < n; ++i) {
        sum = static_cast<std::uint8_t>(sum + payload[i]);
        emit({payload[i]});
    }
    emit({sum});
}

void TSimulatedSensor::generateUntil(std::int64_t t) {
    // Nothing is produced while the line is down. setBaudRate restarts the status and battery
    // timers when it comes up.
    if (!open_ || !lineUp_) return;
    constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
    for (;;) {
        const std::int64_t packetDue = streaming_ ? nextPacketDue() : never;
        // Each round handles the earliest due event, so bytes enter the queue in time order. When
        // events tie, the packet goes first, then status, then battery.
        const std::int64_t due = std::min({packetDue, nextStatusMs_, nextBatteryMs_});
        if (due > t) break;
        const bool lost = inLoss(due);
        // A loss puts the sensor to sleep. Its timers keep running, but it sends no packets or
        // status until a command wakes it.
        if (lost) awake_ = false;  // after a loss it waits to be woken
        if (due == packetDue) {
            std::uint8_t payload[35] = {};
            // Payload: the packet index's low byte, then 16 samples as low byte and high nibble
            // (0x0ABC goes out as 0xBC 0x0A), then the battery reading in two bytes.
            payload[0] = static_cast<std::uint8_t>(packetIndex_);
            for (int j = 0; j < kSamplesPerPacket; ++j) {
                const std::uint16_t v = source_ ? source_->next() : kSampleMidScale;
                payload[1 + 2 * j] = static_cast<std::uint8_t>(v & 0xFF);
                payload[2 + 2 * j] = static_cast<std::uint8_t>((v >> 8) & 0x0F);
            }
            // Samples are drawn and counted, and the index advanced, even while asleep, so the
            // source keeps to real time and packet indices skip rather than resume.
            samplesMeasured_ += kSamplesPerPacket;
            const std::uint16_t bat = batteryRawAt(due);
            payload[33] = static_cast<std::uint8_t>(bat & 0xFF);
            payload[34] = static_cast<std::uint8_t>(bat >> 8);
            if (awake_) emitPacket(kTypeSamples, payload, sizeof payload);
            ++packetIndex_;
        } else if (due == nextStatusMs_) {
            // During a loss each status slot shows as a single 0xFF byte.
            if (lost)
                emit({0xFF});
            else if (awake_)
                emit({kStatusStart, static_cast<std::uint8_t>(buttonHeld(due) ? kStatusButton : 0)});
            nextStatusMs_ += kStatusEveryMs;
        } else {
            // Battery packets go out only while awake and idle; while streaming, the battery
            // reading rides in each sample packet instead.
            if (awake_ && !streaming_) {
                const std::uint16_t bat = batteryRawAt(due);
                const std::uint8_t payload[2] = {static_cast<std::uint8_t>(bat & 0xFF),
                                                 static_cast<std::uint8_t>(bat >> 8)};
                emitPacket(kTypeBattery, payload, sizeof payload);
            }
            nextBatteryMs_ += kBatteryEveryMs;
        }
    }
}

}  // namespace probix
