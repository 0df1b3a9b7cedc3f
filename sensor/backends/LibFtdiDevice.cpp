/*
 * Implements the FTDI device interface over libftdi, creating its context on first use and opening
 * the chip by its product string. Every libftdi return code passes through check, which turns
 * negatives into ftIoError and keeps libftdi's text in lastError_. Receiving is buffered:
 * getStatus and read pull whatever the chip has into received_, up to 64 KiB, and read hands bytes
 * out from that buffer, so the queue size the driver sees is this buffer's size. Open, RX purge
 * and close clear the buffer, so no stale bytes survive them.
 */
#include "sensor/backends/LibFtdiDevice.h"

#include <ftdi.h>

#include <algorithm>
#include <cstring>

namespace probix {

namespace {
// Cap on received_. Bytes from one libftdi read that do not fit under it are dropped, not kept for
// later.
constexpr std::size_t kMaxBuffered = 65536;
// libusb's bulk transfers take whole USB frames; shorter timeouts fail at random.
constexpr int kMinWriteTimeoutMs = 20;
}  // namespace

// Closes the USB handle only if it is open, then frees the context whether or not a device was
// ever opened.
TLibFtdiDevice::~TLibFtdiDevice() {
    if (ftdi_) {
        if (open_) ftdi_usb_close(ftdi_);
        ftdi_free(ftdi_);
    }
}

// Creates the context on the first call and reuses it afterwards. A failed creation leaves ftdi_
// null, so the next call tries again.
bool TLibFtdiDevice::ensureContext() {
    if (ftdi_) return true;
    ftdi_ = ftdi_new();
    if (!ftdi_) lastError_ = "libftdi could not start libusb";
    return ftdi_ != nullptr;
}

// Maps libftdi's convention, where a negative code is failure, onto FtStatus. Every failure
// becomes ftIoError, and libftdi's message is kept for lastError.
FtStatus TLibFtdiDevice::check(int rc) {
    if (rc >= 0) return ftOk;
    lastError_ = ftdi_ ? ftdi_get_error_string(ftdi_) : "no libftdi context";
    return ftIoError;
}

FtStatus TLibFtdiDevice::listDevices(std::uint32_t& count) {
    count = 0;
    if (!ensureContext()) return ftOtherError;
    ftdi_device_list* list = nullptr;
    // Vendor and product 0: libftdi looks for every FTDI product id it knows.
    const int n = ftdi_usb_find_all(ftdi_, &list, 0, 0);
    // The list is only counted, so it is freed at once, before the error check.
    if (list) ftdi_list_free(&list);
    if (n < 0) return check(n);
    count = static_cast<std::uint32_t>(n);
    return ftOk;
}

FtStatus TLibFtdiDevice::openByDescription(const std::string& description) {
    if (!ensureContext()) return ftOtherError;
    // A second open while a device is already open is refused with ftDeviceNotOpened instead of
    // reopening.
    if (open_) return ftDeviceNotOpened;
    ftdi_device_list* list = nullptr;
    const int n = ftdi_usb_find_all(ftdi_, &list, 0, 0);
    if (n < 0) return check(n);
    FtStatus status = ftDeviceNotFound;
    for (ftdi_device_list* d = list; d; d = d->next) {
        char product[128] = {};
        // A device whose product string cannot be read is skipped, not treated as a failure; the
        // buffer starts zeroed.
        if (ftdi_usb_get_strings(ftdi_, d->dev, nullptr, 0, product, sizeof product, nullptr, 0) < 0) continue;
        if (description != product) continue;
        // Opening resets the chip, as the vendor library does.
        status = check(ftdi_usb_open_dev(ftdi_, d->dev));
        // Only the first matching device is tried. If opening it fails, the status is ftIoError
        // and the loop does not go on to a later match.
        open_ = status == ftOk;
        break;
    }
    ftdi_list_free(&list);
    if (status == ftDeviceNotFound) lastError_ = "no FTDI device described as \"" + description + "\"";
    // Cleared on every path, success or not, so a new session never sees bytes from an earlier
    // one.
    received_.clear();
    return status;
}

FtStatus TLibFtdiDevice::setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity) {
    if (!open_) return ftInvalidHandle;
    // Accepts only 7 or 8 data bits, stop-bit codes 0 (one) or 2 (two), and parity 0..4; anything
    // else is rejected without touching the chip.
    if ((wordLength != 7 && wordLength != 8) || (stopBits != 0 && stopBits != 2) || parity > 4)
        return ftInvalidParameter;
    // The vendor library's parity numbers (none, odd, even, mark, space) are libftdi's.
    return check(ftdi_set_line_property(ftdi_, wordLength == 8 ? BITS_8 : BITS_7,
                                        stopBits == 0 ? STOP_BIT_1 : STOP_BIT_2, static_cast<ftdi_parity_type>(parity)));
}

FtStatus TLibFtdiDevice::setFlowControl(std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) {
    if (!open_) return ftInvalidHandle;
    // Only these four mode codes are known, each mapped to one libftdi setting; xon and xoff are
    // used only for 0x0400.
    switch (mode) {
        case 0x0000: return check(ftdi_setflowctrl(ftdi_, SIO_DISABLE_FLOW_CTRL));
        case 0x0100: return check(ftdi_setflowctrl(ftdi_, SIO_RTS_CTS_HS));
        case 0x0200: return check(ftdi_setflowctrl(ftdi_, SIO_DTR_DSR_HS));
        case 0x0400: return check(ftdi_setflowctrl_xonxoff(ftdi_, xon, xoff));
        default: return ftInvalidParameter;
    }
}

FtStatus TLibFtdiDevice::setTimeouts(std::uint32_t readMs, std::uint32_t writeMs) {
    if (!open_) return ftInvalidHandle;
    // A read timeout of 0 becomes 1 ms, and a write timeout below 20 ms is raised to 20: for
    // example 5 gives 20, while 100 stays 100.
    ftdi_->usb_read_timeout = static_cast<int>(std::max<std::uint32_t>(readMs, 1));
    ftdi_->usb_write_timeout = std::max(static_cast<int>(writeMs), kMinWriteTimeoutMs);
    return ftOk;
}

FtStatus TLibFtdiDevice::purge(std::uint32_t mask) {
    if (!open_) return ftInvalidHandle;
    if (mask & ftPurgeRx) {
        received_.clear();
        // The RX side clears our own buffer as well as the chip's, since bytes already pulled into
        // received_ are part of the queue the driver sees. A failed RX flush returns before any TX
        // flush is tried.
        if (const FtStatus s = check(ftdi_tciflush(ftdi_)); s != ftOk) return s;
    }
    if (mask & ftPurgeTx) return check(ftdi_tcoflush(ftdi_));
    return ftOk;
}

FtStatus TLibFtdiDevice::setLatencyTimer(std::uint8_t ms) {
    if (!open_) return ftInvalidHandle;
    // A latency of 0 ms is raised to 1.
    return check(ftdi_set_latency_timer(ftdi_, std::max<std::uint8_t>(ms, 1)));
}

FtStatus TLibFtdiDevice::setBaudRate(std::uint32_t baud) {
    if (!open_) return ftInvalidHandle;
    return check(ftdi_set_baudrate(ftdi_, static_cast<int>(baud)));
}

FtStatus TLibFtdiDevice::setDtr(bool on) {
    if (!open_) return ftInvalidHandle;
    return check(ftdi_setdtr(ftdi_, on ? 1 : 0));
}

FtStatus TLibFtdiDevice::setRts(bool on) {
    if (!open_) return ftInvalidHandle;
    return check(ftdi_setrts(ftdi_, on ? 1 : 0));
}

// libftdi has no count of waiting bytes: what the chip has is read into our own
// buffer, and that buffer is the receive queue the driver sees.
FtStatus TLibFtdiDevice::fillReceived() {
    std::uint8_t chunk[4096];
    // Reads 4 KiB chunks until the chip returns nothing, returns a short chunk, or the buffer
    // reaches the cap. For example, with 10000 bytes waiting it reads 4096, 4096, then 1808; that
    // last chunk is short, so it stops with 10000 buffered.
    while (received_.size() < kMaxBuffered) {
        const int n = ftdi_read_data(ftdi_, chunk, sizeof chunk);
        if (n < 0) return check(n);
        if (n == 0) break;
        // When the cap is reached in the middle of a chunk, the rest of that chunk is discarded.
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), kMaxBuffered - received_.size());
        received_.insert(received_.end(), chunk, chunk + take);
        if (static_cast<std::size_t>(n) < sizeof chunk) break;
    }
    return ftOk;
}

FtStatus TLibFtdiDevice::getStatus(std::uint32_t& rxBytes, std::uint32_t& txBytes) {
    rxBytes = txBytes = 0;
    if (!open_) return ftInvalidHandle;
    const FtStatus s = fillReceived();
    // rxBytes reports whatever is buffered even when filling failed, alongside the error status;
    // txBytes stays 0.
    rxBytes = static_cast<std::uint32_t>(received_.size());
    return s;
}

FtStatus TLibFtdiDevice::read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
    got = 0;
    if (!open_) return ftInvalidHandle;
    // The chip is only asked when the buffer cannot cover the request. A fill error is returned
    // only if nothing at all is buffered; otherwise the buffered bytes go out with ftOk.
    if (received_.size() < count) {
        if (const FtStatus s = fillReceived(); s != ftOk && received_.empty()) return s;
    }
    got = static_cast<std::uint32_t>(std::min<std::size_t>(count, received_.size()));
    if (got > 0) {
        std::memcpy(buffer, received_.data(), got);
        // Taken bytes are removed from the front, so the rest stay in arrival order.
        received_.erase(received_.begin(), received_.begin() + got);
    }
    return ftOk;
}

FtStatus TLibFtdiDevice::write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) {
    written = 0;
    if (!open_) return ftInvalidHandle;
    // A short write is reported through written with ftOk; only a negative return counts as an
    // error.
    const int n = ftdi_write_data(ftdi_, data, static_cast<int>(count));
    if (n < 0) return check(n);
    written = static_cast<std::uint32_t>(n);
    return ftOk;
}

FtStatus TLibFtdiDevice::close() {
    if (!open_) return ftInvalidHandle;
    // open_ and the buffer are reset before the close call, so even a failed close leaves this
    // object closed.
    open_ = false;
    received_.clear();
    return check(ftdi_usb_close(ftdi_));
}

}  // namespace probix
