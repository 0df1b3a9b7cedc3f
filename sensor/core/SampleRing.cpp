/*
 * Each operation takes the one mutex, so the poll thread's push never interleaves with the
 * reader's read, discard or clear. Positions wrap modulo kCapacity, and the write slot is derived
 * as readPos_ + count_ rather than stored.
 */
#include "sensor/core/SampleRing.h"

#include "sensor/core/Protocol.h"

namespace probix {

void TSampleRing::clear() {
    std::lock_guard lock(mutex_);
    readPos_ = count_ = 0;
    dropped_ = 0;
}

void TSampleRing::push(std::span<const std::uint16_t> raw12) {
    std::lock_guard lock(mutex_);
    for (std::uint16_t v : raw12) {
        if (count_ == kCapacity) {  // overwrite the oldest
            readPos_ = (readPos_ + 1) % kCapacity;
            --count_;
            ++dropped_;
        }
        // Example: readPos_ 4094 and count_ 3 write slot 1, because 4097 wraps to 1.
        data_[(readPos_ + count_) % kCapacity] = v;
        ++count_;
    }
}

int TSampleRing::read(std::int16_t* out, int count) {
    if (!out || count <= 0) return 0;
    std::lock_guard lock(mutex_);
    const int n = count < count_ ? count : count_;
    for (int i = 0; i < n; ++i) {
        // Masking first keeps stray high bits out: raw 4095 gives 2047 and raw 0 gives -2048.
        out[i] = static_cast<std::int16_t>((data_[readPos_] & 0x0FFF) - protocol::kSampleMidScale);
        readPos_ = (readPos_ + 1) % kCapacity;
    }
    count_ -= n;
    return n;
}

void TSampleRing::discard() {
    std::lock_guard lock(mutex_);
    readPos_ = (readPos_ + count_) % kCapacity;
    count_ = 0;
}

int TSampleRing::size() const {
    std::lock_guard lock(mutex_);
    return count_;
}

std::uint64_t TSampleRing::droppedCount() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace probix
