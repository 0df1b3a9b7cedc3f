#pragma once
// What the file benchmarks measure about the process and the page cache.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"), -1 when absent.
inline long StatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return -1;
}

// Resets the peak resident size so it counts only what follows.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Opening a file is timed from disk, not from the pages its writer left cached.
inline void DropCache(const std::filesystem::path& p)
{
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

}  // namespace bench
