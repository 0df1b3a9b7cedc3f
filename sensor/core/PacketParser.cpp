/*
 * Scans the buffered stream from head_ for two frames: a two-byte status report and a packet of
 * start byte, length L, L bytes of type and payload, then checksum. Packets whose checksum holds
 * go to dispatch, which checks the length for the type before calling the sink. Failed candidates
 * mark their bytes in suspectEnd_. After each feed the consumed bytes are dropped, so only an
 * unfinished frame carries over.
 */
#include "sensor/core/PacketParser.h"

#include <algorithm>

namespace probix {

using namespace protocol;

void TPacketParser::reset() {
    pending_.clear();
    head_ = suspectEnd_ = 0;
    badChecksum_ = malformed_ = packets_ = 0;
}

void TPacketParser::feed(std::span<const std::uint8_t> bytes, TPacketSink& sink) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    while (head_ < pending_.size()) {
        const std::uint8_t* p = pending_.data() + head_;
        const std::size_t left = pending_.size() - head_;
        if (p[0] == kStatusStart) {
            if (head_ < suspectEnd_) {
                ++head_;
                continue;
            }
            if (left < 2) break;
            head_ += 2;
            sink.onStatus(p[1]);
            continue;
        }
        if (p[0] != kPacketStart) {
            ++head_;  // not a start byte: skipped
            continue;
        }
        if (left < 2) break;
        const std::size_t length = p[1];
        if (length == 0) {  // no room even for the type byte
            ++malformed_;
            ++head_;
            continue;
        }
        // A packet takes L + 3 bytes; with fewer buffered, the tail waits for the next feed.
        if (left < length + 3) break;  // start, L, L bytes, checksum
        std::uint8_t sum = kPacketStart;
        // An 8-bit wrapping sum of the start byte, L and the L body bytes: with L = 2 and body
        // 0x01 0x02, the checksum byte must equal the start byte + 5, modulo 256.
        for (std::size_t i = 1; i < length + 2; ++i) sum = static_cast<std::uint8_t>(sum + p[i]);
        if (sum != p[length + 2]) {
            ++badChecksum_;
            suspectEnd_ = std::max(suspectEnd_, head_ + length + 3);
            ++head_;
            continue;
        }
        // Advance first: the sink may not see this packet twice whatever it does.
        head_ += length + 3;
        dispatch(p + 2, length, sink);
    }
    // Keep only the unfinished tail (at most one packet of 258 bytes).
    suspectEnd_ = suspectEnd_ > head_ ? suspectEnd_ - head_ : 0;
    if (head_ >= pending_.size()) {
        pending_.clear();
    } else if (head_ > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(head_));
    }
    head_ = 0;
}

void TPacketParser::dispatch(const std::uint8_t* packet, std::size_t length, TPacketSink& sink) {
    const std::uint8_t type = packet[0];
    const std::uint8_t* payload = packet + 1;
    switch (type) {
        case kTypeSamples: {
            if (length != kSamplesLength) break;
            std::array<std::uint16_t, kSamplesPerPacket> samples{};
            for (int j = 0; j < kSamplesPerPacket; ++j)
                samples[j] = static_cast<std::uint16_t>((payload[2 + 2 * j] & 0x0F) * 256 + payload[1 + 2 * j]);
            ++packets_;
            sink.onSamples(samples);
            sink.onBattery(static_cast<std::uint16_t>((payload[34] & 0x0F) * 256 + payload[33]));
            return;
        }
        case kTypeBattery:
            if (length < kBatteryLength) break;
            ++packets_;
            sink.onBattery(static_cast<std::uint16_t>((payload[1] & 0x0F) * 256 + payload[0]));
            return;
        case kTypeDeviceInfo:
            if (length < kDeviceInfoLength) break;
            ++packets_;
            sink.onDeviceInfo(std::span<const std::uint8_t, kDeviceInfoBytes>(payload, kDeviceInfoBytes));
            return;
        default:
            ++packets_;  // a type this driver has no use for
            return;
    }
    // Reached only by a break: a known type whose length does not fit.
    ++malformed_;
}

}  // namespace probix
