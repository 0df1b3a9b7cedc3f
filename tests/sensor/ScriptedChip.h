/*
 * Stands in for the FTDI chip beneath the driver: bytes the test pushes come back out of read in
 * order, and everything the driver writes is kept for the test to inspect. One mutex guards the
 * queues, counters and open flag, so a test thread and the driver's poll thread can use the chip
 * at the same time. Setting failingCall to a call's name makes that call return ftIoError, and
 * writesFail makes every write fail.
 */
#pragma once
// A chip whose received bytes the test hands in and whose written bytes it reads
// back: the driver above it runs unchanged, byte protocol included.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "sensor/core/FtdiDevice.h"

namespace probixtest {

using probix::FtStatus;

class TScriptedChip final : public probix::TFtdiDevice {
public:
    // Reported by listDevices even when that call is set to fail.
    std::uint32_t devices = 1;
    // Only listDevices, openByDescription, the setters and purge check this; getStatus, read,
    // write and close always succeed.
    std::string failingCall;  // this call returns an error
    bool writesFail = false;

    // Bytes queue behind any not yet read, and stay until read consumes them or an Rx purge clears
    // them.
    void push(const std::vector<std::uint8_t>& bytes) {
        std::lock_guard lock(mutex_);
        rx_.insert(rx_.end(), bytes.begin(), bytes.end());
    }
    std::vector<std::uint8_t> written() const {
        std::lock_guard lock(mutex_);
        return written_;
    }
    void clearWritten() {
        std::lock_guard lock(mutex_);
        written_.clear();
    }
    int statusCalls() const {
        std::lock_guard lock(mutex_);
        return statusCalls_;
    }
    bool isOpen() const {
        std::lock_guard lock(mutex_);
        return open_;
    }

    FtStatus listDevices(std::uint32_t& count) override {
        count = devices;
        return result("listDevices");
    }
    // A wrong description returns ftDeviceNotFound before failingCall is checked, and leaves open_
    // as it was.
    FtStatus openByDescription(const std::string& description) override {
        if (description != "USB-IR(COM)") return probix::ftDeviceNotFound;
        const FtStatus s = result("openByDescription");
        std::lock_guard lock(mutex_);
        open_ = s == probix::ftOk;
        return s;
    }
    FtStatus setDataCharacteristics(std::uint8_t, std::uint8_t, std::uint8_t) override {
        return result("setDataCharacteristics");
    }
    FtStatus setFlowControl(std::uint16_t, std::uint8_t, std::uint8_t) override { return result("setFlowControl"); }
    FtStatus setTimeouts(std::uint32_t, std::uint32_t) override { return result("setTimeouts"); }
    // Queued bytes are cleared even when "purge" is set to fail; written bytes are kept.
    FtStatus purge(std::uint32_t mask) override {
        std::lock_guard lock(mutex_);
        if (mask & probix::ftPurgeRx) rx_.clear();
        return failingCall == "purge" ? probix::ftIoError : probix::ftOk;
    }
    FtStatus setLatencyTimer(std::uint8_t) override { return result("setLatencyTimer"); }
    FtStatus setBaudRate(std::uint32_t) override { return result("setBaudRate"); }
    FtStatus setDtr(bool) override { return result("setDtr"); }
    FtStatus setRts(bool) override { return result("setRts"); }
    // rxBytes is the whole queue, so reading that many bytes drains it.
    FtStatus getStatus(std::uint32_t& rxBytes, std::uint32_t& txBytes) override {
        std::lock_guard lock(mutex_);
        ++statusCalls_;
        rxBytes = static_cast<std::uint32_t>(rx_.size());
        txBytes = 0;
        return probix::ftOk;
    }
    // Never waits: with 10 bytes queued and count 4, got is 4 and 6 stay queued.
    FtStatus read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
        std::lock_guard lock(mutex_);
        got = static_cast<std::uint32_t>(std::min<std::size_t>(count, rx_.size()));
        if (got) std::memcpy(buffer, rx_.data(), got);
        rx_.erase(rx_.begin(), rx_.begin() + got);
        return probix::ftOk;
    }
    // A failing write records nothing and reports 0 bytes written.
    FtStatus write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override {
        std::lock_guard lock(mutex_);
        written = 0;
        if (writesFail) return probix::ftIoError;
        written_.insert(written_.end(), data, data + count);
        written = count;
        return probix::ftOk;
    }
    FtStatus close() override {
        std::lock_guard lock(mutex_);
        open_ = false;
        return probix::ftOk;
    }

private:
    FtStatus result(const char* call) const { return failingCall == call ? probix::ftIoError : probix::ftOk; }

    // Mutable so the const accessors can lock it too.
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> rx_;
    std::vector<std::uint8_t> written_;
    int statusCalls_ = 0;
    bool open_ = false;
};

}  // namespace probixtest
