// Text files of R times on arbitrary bytes, as `tessaryn-cli hrv` reads them and
// hands them to the rhythm manager.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/Numeric.h"
#include "engine/core/TRitmManager.h"
#include "tools/cli/HrvInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto beats = cli::beatsFromText(std::span<const std::uint8_t>(data, size));
    if (!beats.ok())
        return 0;
    strovel::TRitmManager manager;
    strovel::TRitmStruc rhythm;
    try {
        cli::computeWindow(manager, *beats.value, {0.0, 0.0, 0, beats.value->timesMs.size()}, rhythm);
    } catch (const strovel::EEngineError&) {
        // Reported by the tool as a failed computation, not a crash.
    }
    return 0;
}
