/*
 * Plays a byte file through the FTDI device interface, producing bytes from the clock each time
 * the driver polls, purges, reads or writes. Nothing comes until the baud rate is set to 115200.
 * After that, idle status pairs are queued every 100 ms, and once a start command arrives the
 * file's bytes are released at bytesPerSecond_ from wherever the file last stopped. All state sits
 * under one mutex, since generateUntil runs from each of these entry points.
 */
#include "sensor/backends/ReplayDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sensor/core/Protocol.h"

namespace probix {

using namespace protocol;

namespace {
constexpr std::int64_t kIdleStatusEveryMs = 100;
// Receive queue cap. Bytes generated while the queue is full are lost.
constexpr std::size_t kReceiveQueueBytes = 65536;
}  // namespace

TReplayDevice::TReplayDevice(std::vector<std::uint8_t> bytes, TClock& clock, double bytesPerSecond)
    : bytes_(std::move(bytes)), clock_(clock), bytesPerSecond_(bytesPerSecond > 0 ? bytesPerSecond : kBytesPerSecond) {}

std::unique_ptr<TReplayDevice> TReplayDevice::fromFile(const std::string& path, TClock& clock, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the sensor byte stream " + path;
        return nullptr;
    }
    // The whole file is read into memory at once. An empty file is accepted and simply never
    // delivers anything.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read the sensor byte stream " + path;
        return nullptr;
    }
    return std::make_unique<TReplayDevice>(std::move(bytes), clock);
}

// Always reports exactly one device, so the driver can open without hardware.
FtStatus TReplayDevice::listDevices(std::uint32_t& count) {
    count = 1;
    return ftOk;
}

FtStatus TReplayDevice::openByDescription(const std::string&) {
    std::lock_guard lock(mutex_);
    if (open_) return ftDeviceNotOpened;
    open_ = true;
    return ftOk;
}

FtStatus TReplayDevice::setBaudRate(std::uint32_t baud) {
    std::lock_guard lock(mutex_);
    if (!open_) return ftInvalidHandle;
    // Any other rate leaves the line down, so generateUntil queues nothing and write ignores
    // commands. The first status report becomes due at this moment.
    lineUp_ = baud == 115200;
    nextStatusMs_ = clock_.nowMs();
    return ftOk;
}

FtStatus TReplayDevice::purge(std::uint32_t mask) {
    std::lock_guard lock(mutex_);
    if (!open_) return ftInvalidHandle;
    // Bytes due up to now are generated first, so an RX purge drops them too instead of letting
    // them show up on the next read.
    generateUntil(clock_.nowMs());
    if (mask & ftPurgeRx) rx_.clear();
    return ftOk;
}

FtStatus TReplayDevice::getStatus(std::uint32_t& rxBytes, std::uint32_t& txBytes) {
    std::lock_guard lock(mutex_);
    if (!open_) return ftInvalidHandle;
    generateUntil(clock_.nowMs());
    rxBytes = static_cast<std::uint32_t>(rx_.size());
    txBytes = 0;
    return ftOk;
}

FtStatus TReplayDevice::read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
    std::lock_guard lock(mutex_);
    got = 0;
    if (!open_) return ftInvalidHandle;
    generateUntil(clock_.nowMs());
    got = static_cast<std::uint32_t>(std::min<std::size_t>(count, rx_.size()));
    if (got > 0) {
        std::memcpy(buffer, rx_.data(), got);
        rx_.erase(rx_.begin(), rx_.begin() + got);
    }
    return ftOk;
}

FtStatus TReplayDevice::write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) {
    std::lock_guard lock(mutex_);
    written = 0;
    if (!open_) return ftInvalidHandle;
    const std::int64_t now = clock_.nowMs();
    generateUntil(now);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Bytes written while the line is down are skipped without touching a pending prefix.
        if (!lineUp_) continue;
        // A command is two bytes, the prefix and then the code. While no prefix is pending, any
        // other byte is ignored.
        if (!commandPrefix_) {
            commandPrefix_ = data[i] == kCommandPrefix;
            continue;
        }
        commandPrefix_ = false;
        // A start command while already streaming is ignored, so the timing base stays where it
        // is.
        if (data[i] == kCmdStart && !streaming_) {
            streaming_ = true;
            streamStartMs_ = now;
            // The rate is counted from the file position at start, so stopping and starting again
            // resumes where the file left off instead of jumping ahead.
            streamStartAt_ = at_;
        } else if (data[i] == kCmdStop) {
            streaming_ = false;
            // Status reports start again immediately after a stop, with no backlog from the
            // streaming period.
            nextStatusMs_ = now;
        }
    }
    // Every byte counts as written, whatever it held.
    written = count;
    return ftOk;
}

FtStatus TReplayDevice::close() {
    std::lock_guard lock(mutex_);
    if (!open_) return ftInvalidHandle;
    // at_ is not reset, so reopening continues the file rather than rewinding it.
    open_ = lineUp_ = streaming_ = false;
    rx_.clear();
    return ftOk;
}

std::size_t TReplayDevice::delivered() const {
    std::lock_guard lock(mutex_);
    return at_;
}

void TReplayDevice::generateUntil(std::int64_t nowMs) {
    if (!open_ || !lineUp_) return;
    if (streaming_) {
        // For example, 500 ms after a start at 1268 bytes a second, floor(634) gives 634 bytes due
        // past streamStartAt_, capped at the end of the file.
        const double due = static_cast<double>(nowMs - streamStartMs_) * bytesPerSecond_ / 1000.0;
        const std::size_t until =
            std::min(bytes_.size(), streamStartAt_ + static_cast<std::size_t>(std::max(0.0, std::floor(due))));
        for (; at_ < until; ++at_)
            if (rx_.size() < kReceiveQueueBytes) rx_.push_back(bytes_[at_]);
        return;
    }
    // Catches up every missed 100 ms slot. For example, with nextStatusMs_ at N and now at N+350,
    // pairs are queued for N, N+100, N+200 and N+300, leaving nextStatusMs_ at N+400.
    for (; nextStatusMs_ <= nowMs; nextStatusMs_ += kIdleStatusEveryMs)
        if (rx_.size() + 2 <= kReceiveQueueBytes) rx_.insert(rx_.end(), {kStatusStart, 0x00});
}

}  // namespace probix
