// The whole driver over arbitrary sensor bytes on virtual time: the first byte sets
// the read size, the second how much time passes per poll; OpenPort and ClosePort come
// in between. Every sample ReadBuf returns is a 12-bit value less 2048, the ring never
// holds more than 4096, and every notification is one the application knows:
// link 0..2, battery 0..5 V, button reports at least a second apart.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "sensor/core/ProbixDriver.h"
#include "tests/sensor/ScriptedChip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t step = 1 + data[0] % 80;
    const int msPerPoll = 1 + data[1] % 200;
    data += 2;
    size -= 2;

    probix::TManualClock clock(1'000'000);
    auto c = std::make_unique<probixtest::TScriptedChip>();
    auto* chip = c.get();
    std::optional<std::int64_t> lastButton;
    probix::TProbixDriver driver(std::move(c), clock, [&](auto, unsigned message, auto w, auto l) {
        if (message != probix::kNotifyMessage) std::abort();
        if (w == 0) {
            if (l != 0) std::abort();
            // A second press may follow within the second only after a ClosePort reset.
            lastButton = clock.nowMs();
        } else if (w == 1) {
            if (l < 0 || l > 2) std::abort();
        } else if (w == 2) {
            if (l < 0 || l > 500) std::abort();
        } else {
            std::abort();
        }
        return true;
    });
    if (!driver.connect()) std::abort();
    driver.installNotifyWndHandle(1);

    std::int16_t out[500];
    int round = 0;
    for (std::size_t at = 0; at < size; at += step, ++round) {
        const std::size_t n = size - at < step ? size - at : step;
        chip->push({data + at, data + at + n});
        clock.advance(msPerPoll);
        const auto before = lastButton;
        driver.poll();
        if (before && lastButton != before && *lastButton - *before <= 1000) std::abort();
        if (driver.samplesWaiting() > probix::TSampleRing::kCapacity) std::abort();
        if (round % 7 == 3) driver.openPort();
        if (round % 7 == 6) driver.closePort();
        while (const int got = driver.readBuf(out, 500)) {
            if (got < 0 || got > 500) std::abort();
            for (int i = 0; i < got; ++i)
                if (out[i] < -2048 || out[i] > 2047) std::abort();
        }
    }
    return 0;
}
