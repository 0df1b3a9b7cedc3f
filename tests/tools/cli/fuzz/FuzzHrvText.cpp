// Text files of R times on arbitrary bytes, as `tessaryn-cli hrv` reads them and
// hands them to the rhythm manager.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/tools/cli/fuzz/RhythmOfBeats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    cli::fuzz::computeWholeRhythm(cli::beatsFromText(std::span<const std::uint8_t>(data, size)));
    return 0;
}
