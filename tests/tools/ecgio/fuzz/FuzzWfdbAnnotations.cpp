// WFDB annotation files on arbitrary bytes: the parser, the beat samples, and the
// beats as `tessaryn-cli hrv` takes them into the rhythm manager (at 360 Hz).
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/Numeric.h"
#include "engine/core/TRitmManager.h"
#include "tools/cli/HrvInput.h"
#include "tools/ecgio/WfdbAnnotation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const auto annotations = ecgio::parseWfdbAnnotations(bytes);
    if (annotations.ok()) {
        (void)ecgio::annotationTimeResolutionHz(*annotations.value);
        (void)ecgio::beatSamples(*annotations.value, 360.0);
    }
    const auto beats = cli::beatsFromAnnotations(bytes, 360.0);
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
