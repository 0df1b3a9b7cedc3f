#pragma once
// Splits the sensor's byte stream into packets and status reports. Bytes may come in
// pieces of any size; a candidate packet whose checksum fails gives up only its start
// byte and the bytes after it are scanned again, so a false start inside garbage
// cannot swallow the real packet behind it. Packets found there are checked by their
// checksum; status reports are not, so none is taken from those bytes (the payload of
// a damaged packet must not press the button).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sensor/core/Protocol.h"

namespace probix {

class TPacketSink {
public:
    virtual ~TPacketSink() = default;
    virtual void onSamples(const std::array<std::uint16_t, protocol::kSamplesPerPacket>& samples) = 0;
    virtual void onBattery(std::uint16_t raw12) = 0;
    virtual void onDeviceInfo(std::span<const std::uint8_t, protocol::kDeviceInfoBytes> info) = 0;
    virtual void onStatus(std::uint8_t status) = 0;
};

class TPacketParser {
public:
    void reset();
    void feed(std::span<const std::uint8_t> bytes, TPacketSink& sink);

    // Candidates with a wrong checksum, false starts found on rescanning included.
    std::uint64_t badChecksumCount() const { return badChecksum_; }
    // Packets with a good checksum whose length does not fit their type.
    std::uint64_t malformedCount() const { return malformed_; }
    std::uint64_t packetCount() const { return packets_; }
    // Bytes kept for a packet not yet complete (never more than one packet).
    std::size_t pendingBytes() const { return pending_.size() - head_; }

private:
    void dispatch(const std::uint8_t* packet, std::size_t length, TPacketSink& sink);

    std::vector<std::uint8_t> pending_;
    std::size_t head_ = 0;
    std::size_t suspectEnd_ = 0;  // pending_[head_ .. suspectEnd_) belonged to a failed candidate
    std::uint64_t badChecksum_ = 0;
    std::uint64_t malformed_ = 0;
    std::uint64_t packets_ = 0;
};

}  // namespace probix
