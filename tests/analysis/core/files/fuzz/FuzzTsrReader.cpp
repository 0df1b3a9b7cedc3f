// The .tsr reader on arbitrary bytes, and its signal taken to the engine's rate
// as tessaryn-cli does: a header must not be able to make either misbehave.
#include <cstddef>
#include <cstdint>
#include <span>

#include "analysis/core/files/TsrFile.h"
#include "tools/ecgio/Resample.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto read = tessaryn::readTsr(std::span<const std::uint8_t>(data, size));
    if (!read.ok())
        return 0;
    tessaryn::halveOneMsRate(*read.value);
    (void)ecgio::resample(read.value->samplesMv, 1.0 / read.value->header.samplePeriodSec, 512.0);
    return 0;
}
