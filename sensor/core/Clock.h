#pragma once
// Millisecond time for the driver and the simulated sensor. The driver's waits go
// through the clock too, so a test can run the whole link on virtual time.
#include <atomic>
#include <cstdint>

namespace probix {

class TClock {
public:
    virtual ~TClock() = default;
    virtual std::int64_t nowMs() = 0;
    virtual void sleepMs(int ms) = 0;
};

// Monotonic wall time.
class TSteadyClock final : public TClock {
public:
    std::int64_t nowMs() override;
    void sleepMs(int ms) override;
};

// Virtual time: it moves only when told to or when someone sleeps on it.
class TManualClock final : public TClock {
public:
    explicit TManualClock(std::int64_t startMs = 0) : now_(startMs) {}
    std::int64_t nowMs() override { return now_.load(); }
    void sleepMs(int ms) override { advance(ms); }
    void advance(std::int64_t ms) { now_ += ms; }

private:
    std::atomic<std::int64_t> now_;
};

}  // namespace probix
