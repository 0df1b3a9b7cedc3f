// The stored cardiogram reader on arbitrary bytes, compressed or not: it never
// returns more than the sample limit, however far a zlib stream would inflate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "analysis/core/files/Cardiogram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto read = tessaryn::unpackCardiogram(std::span<const std::uint8_t>(data, size));
    if (read.ok() && read.value->samplesMv.size() > tessaryn::kCardiogramMaxSamples)
        std::abort();
    return 0;
}
