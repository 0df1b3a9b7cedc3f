// WFDB annotation files on arbitrary bytes: the parser, the beat samples, and the
// beats as `tessaryn-cli hrv` takes them into the rhythm manager (at 360 Hz).
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/tools/cli/fuzz/RhythmOfBeats.h"
#include "tools/ecgio/WfdbAnnotation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const auto annotations = ecgio::parseWfdbAnnotations(bytes);
    if (annotations.ok()) {
        (void)ecgio::annotationTimeResolutionHz(*annotations.value);
        (void)ecgio::beatSamples(*annotations.value, 360.0);
    }
    cli::fuzz::computeWholeRhythm(cli::beatsFromAnnotations(bytes, 360.0));
    return 0;
}
