#pragma once
// The 4096-sample ring between the poll (writer) and ReadBuf (reader). It keeps a
// count as well as the two positions, so a full ring is never taken for an empty
// one: when the reader falls behind, the oldest samples are dropped (and counted)
// and the reader goes on with the oldest sample still held, in arrival order.
#include <array>
#include <cstdint>
#include <mutex>
#include <span>

namespace probix {

class TSampleRing {
public:
    static constexpr int kCapacity = 4096;

    void clear();
    void push(std::span<const std::uint16_t> raw12);
    // Copies up to `count` samples, each as its 12-bit value - 2048; returns how many.
    int read(std::int16_t* out, int count);
    // Everything written so far counts as read.
    void discard();

    int size() const;
    std::uint64_t droppedCount() const;

private:
    mutable std::mutex mutex_;
    std::array<std::uint16_t, kCapacity> data_{};
    int readPos_ = 0;
    int count_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace probix
