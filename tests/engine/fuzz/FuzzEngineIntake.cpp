// The engine's intake over arbitrary samples: whatever bytes a double can hold (NaN,
// infinities, huge and tiny values) at the rates with and without a sample filter, in
// the three smoothing modes, fed in portions of any size, then the end of intake.
// The filtered and processed signals must stay finite whatever arrives.
//
// Input: byte 0 picks the smoothing mode (value % 3) and the rate ((value / 3) % 4:
// 512, 500, 480 or 250 Hz); byte 1 the portion size (1 + value % 64); byte 2 the scale
// (odd: 1 mV per unit, even: sensor counts); then 8-byte little-endian doubles, at
// most 2^15 of them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/Numeric.h"
#include "engine/core/TAlgDoer.h"

using namespace strovel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const double rates[] = {512.0, 500.0, 480.0, 250.0};
    const double rate = rates[(data[0] / 3) % 4];
    const int portion = 1 + data[1] % 64;
    const double scale = (data[2] & 1) ? 1.0 : 0.001220703125;
    const std::size_t n = std::min<std::size_t>((size - 3) / 8, std::size_t{1} << 15);
    std::vector<double> samples(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t bits = 0;
        for (int b = 0; b < 8; ++b) bits |= std::uint64_t{data[3 + 8 * i + b]} << (8 * b);
        std::memcpy(&samples[i], &bits, sizeof bits);
    }

    TEngineSettings settings;
    settings.preprocessing.smoothingMode = static_cast<TSmoothingMode>(data[0] % 3);
    settings.selection.learnCycleNum = 5;
    TEngine engine(settings);
    TStreamData d;
    TRitmStruc rhythm;
    try {
        engine.doer.reset(d, 0.0, static_cast<double>(n) / rate, 1.0 / rate, scale, {});
        for (std::size_t at = 0; at < n; at += static_cast<std::size_t>(portion))
            engine.doer.addData(samples.data() + at, static_cast<int>(std::min<std::size_t>(portion, n - at)), d);
        engine.doer.endDataIntake(d, rhythm);
    } catch (const EEngineError&) {
        // An internal check ends the call with a box; the state reached stays.
    }
    for (int i = 0; i < d.SamplesCount; ++i)
        if (!std::isfinite(d.Filtered[i]) || !std::isfinite(d.Processed[i])) std::abort();
    return 0;
}
