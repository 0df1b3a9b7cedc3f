// The partner recorder's .ecg reader on arbitrary bytes: whatever the header says,
// it decodes only whole groups that are in the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "analysis/core/files/MarvolenFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto read = tessaryn::readMarvolen(std::span<const std::uint8_t>(data, size));
    if (!read.ok())
        return 0;
    const auto& rec = *read.value;
    if (rec.fileSamples == 0 || rec.fileSamples / 4 * 5 > size - 32
        || rec.samplesMv.size() != 2 * rec.fileSamples - 1)
        std::abort();
    return 0;
}
