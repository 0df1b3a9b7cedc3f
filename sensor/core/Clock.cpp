/*
 * Steady-clock TClock: monotonic milliseconds, and a sleep that returns at once for zero or
 * negative durations.
 */
#include "sensor/core/Clock.h"

#include <chrono>
#include <thread>

namespace probix {

std::int64_t TSteadyClock::nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TSteadyClock::sleepMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace probix
