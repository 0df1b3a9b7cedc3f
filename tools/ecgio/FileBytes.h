#pragma once
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

namespace ecgio {

// Up to `maxBytes` of a regular file from byte `offset` on, or nothing when the
// path is not a regular file (a directory, a device such as /dev/zero, a pipe) or
// cannot be read. Devices and pipes are refused because they may never end.
std::optional<std::vector<std::uint8_t>> readFileBytes(
    const std::filesystem::path& path, std::uint64_t offset = 0,
    std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max());

}  // namespace ecgio
