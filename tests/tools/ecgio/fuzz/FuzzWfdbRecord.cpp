// A whole WFDB record read from files, and its signals taken to the engine's rate
// as tessaryn-cli does. Input: the header text, a NUL byte, then the bytes of the
// signal file "r.dat"; both are written to a private temporary folder, and the
// header may name any signal file it likes.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/ecgio/Resample.h"
#include "tools/ecgio/WfdbRecord.h"

namespace {

std::filesystem::path g_dir;

void removeDir()
{
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

void writeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_wfdb_record_XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    g_dir = pattern;
    std::atexit(removeDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* end = data + size;
    const std::uint8_t* nul = std::find(data, end, std::uint8_t{0});
    writeFile(g_dir / "r.hea", data, static_cast<std::size_t>(nul - data));
    const std::uint8_t* signal = nul == end ? end : nul + 1;
    writeFile(g_dir / "r.dat", signal, static_cast<std::size_t>(end - signal));
    const auto record = ecgio::readWfdbRecord(g_dir / "r");
    if (!record.ok())
        return 0;
    for (const auto& samples : record.value->samplesMv)
        (void)ecgio::resample(samples, record.value->header.fsHz, 512.0);
    return 0;
}
