/*
 * Reads a slice of a regular file into memory. The file's size bounds the slice before any read,
 * so a request past the end gives an empty vector rather than a failure. A read that comes up
 * short returns only the bytes actually delivered.
 */
#include "tools/ecgio/FileBytes.h"

#include <algorithm>
#include <fstream>

namespace ecgio {

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path, std::uint64_t offset,
                                                       std::uint64_t maxBytes)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // E.g. a 100-byte file with offset 90 and maxBytes 50 gives count 10; an offset of 100 or more
    // gives 0.
    const std::uint64_t count = offset >= size ? 0 : std::min<std::uint64_t>(size - offset, maxBytes);
    std::vector<std::uint8_t> bytes(count);
    if (count == 0)
        return bytes;
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    // A file that shrank meanwhile gives what it still holds.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        return std::nullopt;
    return bytes;
}

}  // namespace ecgio
