// The packet parser over arbitrary bytes. The first byte chooses how the rest is cut
// into reads; the decoded events must be the same as from one read, every sample a
// 12-bit value, and the parser may keep no more than one packet's bytes between reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sensor/core/PacketParser.h"
#include "sensor/core/SampleRing.h"

namespace {

struct Recorder final : probix::TPacketSink {
    std::vector<std::uint32_t> events;
    probix::TSampleRing ring;
    void onSamples(const std::array<std::uint16_t, probix::protocol::kSamplesPerPacket>& s) override {
        for (auto v : s) {
            if (v > 0x0FFF) std::abort();
            events.push_back(0x10000u | v);
        }
        ring.push(s);
    }
    void onBattery(std::uint16_t raw) override {
        if (raw > 0x0FFF) std::abort();
        events.push_back(0x20000u | raw);
    }
    void onDeviceInfo(std::span<const std::uint8_t, probix::protocol::kDeviceInfoBytes> info) override {
        std::uint32_t sum = 0;
        for (auto b : info) sum += b;
        events.push_back(0x30000u | (sum & 0xFFFF));
    }
    void onStatus(std::uint8_t status) override { events.push_back(0x40000u | status); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = 1 + data[0] % 64;
    ++data;
    --size;

    probix::TPacketParser whole;
    Recorder one;
    whole.feed({data, size}, one);

    probix::TPacketParser pieces;
    Recorder many;
    for (std::size_t at = 0; at < size; at += step) {
        const std::size_t n = size - at < step ? size - at : step;
        pieces.feed({data + at, n}, many);
        if (pieces.pendingBytes() > 258) std::abort();
    }
    if (one.events != many.events) std::abort();
    if (whole.badChecksumCount() != pieces.badChecksumCount()) std::abort();

    std::int16_t out[600];
    while (const int n = many.ring.read(out, 600)) {
        for (int i = 0; i < n; ++i)
            if (out[i] < -2048 || out[i] > 2047) std::abort();
    }
    return 0;
}
