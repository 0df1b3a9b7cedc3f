// The WFDB header parser on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/ecgio/WfdbRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)ecgio::parseWfdbHeader(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
