/*
 * Provides the two byte stores under a record file: a file descriptor used with positioned reads
 * and writes, and a growable in-memory buffer. Both report faults through Fail, which throws
 * EBsecError with the stream's name in front. ReadExact sits on top of the virtual ReadAt and
 * turns a short read into such an error. Positioned calls never move a shared file offset, so a
 * read at one place does not affect a write at another.
 */
#include "recorder/files/ByteStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvor {

void TByteStream::ReadExact(std::uint64_t pos, void* dst, std::size_t n, const char* what)
{
    // ReadAt returns fewer bytes only when the stream ends, so a shortfall means the file stops
    // inside the named structure. The message gives both the offset asked for and the current
    // size.
    if (ReadAt(pos, dst, n) != n)
        Fail(std::string(what) + " at offset " + std::to_string(pos) + " is cut short (file size "
             + std::to_string(Size()) + ")");
}

void TByteStream::Fail(const std::string& what) const
{
    throw EBsecError(Name() + ": " + what);
}

TFileByteStream::TFileByteStream(const std::filesystem::path& path, Mode mode) : fPath(path)
{
    // Create empties an existing file. Update opens for reading and writing without creating, so a
    // missing file fails here. The 0644 mode only matters when O_CREAT makes a new file.
    const int flags = mode == Mode::Read ? O_RDONLY : mode == Mode::Create ? O_RDWR | O_CREAT | O_TRUNC : O_RDWR;
    fFd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fFd < 0)
        Fail(std::string("cannot open: ") + std::strerror(errno));
}

TFileByteStream::~TFileByteStream()
{
    if (fFd >= 0)
        ::close(fFd);
}

std::uint64_t TFileByteStream::Size() const
{
    struct stat st {};
    if (::fstat(fFd, &st) != 0)
        Fail(std::string("cannot stat: ") + std::strerror(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

// This is only a hint that lets the kernel start reading ahead. Its result is not checked.
void TFileByteStream::WillNeed(std::uint64_t pos, std::size_t n)
{
    ::posix_fadvise(fFd, off_t(pos), off_t(n), POSIX_FADV_WILLNEED);
}

std::size_t TFileByteStream::ReadAt(std::uint64_t pos, void* dst, std::size_t n)
{
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so the loop goes on. An interrupted call is
    // retried. A zero return is the end of the file and leaves done below n, which ReadExact
    // reports as a short read.
    while (done < n) {
        const ssize_t got = ::pread(fFd, static_cast<char*>(dst) + done, n - done,
                                    static_cast<off_t>(pos + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail("read error at offset " + std::to_string(pos) + ": " + std::strerror(errno));
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void TFileByteStream::WriteAt(std::uint64_t pos, const void* src, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t put = ::pwrite(fFd, static_cast<const char*>(src) + done, n - done,
                                     static_cast<off_t>(pos + done));
        if (put < 0 && errno == EINTR)
            continue;
        // A zero return is also treated as a failure, since repeating a write that puts nothing
        // down would never end the loop.
        if (put <= 0)
            Fail("write error at offset " + std::to_string(pos) + ": " + std::strerror(errno));
        done += static_cast<std::size_t>(put);
    }
}

void TFileByteStream::Flush()
{
    ::fdatasync(fFd);
}

std::size_t TMemoryByteStream::ReadAt(std::uint64_t pos, void* dst, std::size_t n)
{
    // Reading at or past the end returns 0 instead of failing. k is clamped to what the buffer
    // holds: asking for 10 bytes at pos 95 of a 100-byte buffer gives 5.
    if (n == 0 || pos >= fBytes.size())
        return 0;
    const std::size_t k = std::min<std::uint64_t>(n, fBytes.size() - pos);
    std::memcpy(dst, fBytes.data() + pos, k);
    return k;
}

void TMemoryByteStream::WriteAt(std::uint64_t pos, const void* src, std::size_t n)
{
    if (n == 0)
        return;
    // A write past the end grows the buffer, and resize fills any gap between the old size and pos
    // with zeros.
    if (pos + n > fBytes.size())
        fBytes.resize(pos + n);
    std::memcpy(fBytes.data() + pos, src, n);
}

}  // namespace kelvor
