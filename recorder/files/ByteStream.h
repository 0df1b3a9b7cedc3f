#pragma once
// Random-access byte storage under a record file: a file on disk or a buffer in
// memory (tests, fuzzing). Errors carry the stream's name so a message says which
// file is damaged.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvor {

// A record file that cannot be read or written; the text names the file and the fault.
class EBsecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TByteStream {
public:
    virtual ~TByteStream() = default;
    virtual std::string Name() const = 0;
    virtual std::uint64_t Size() const = 0;
    // Reads up to n bytes at pos; fewer at the end of the stream.
    virtual std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) = 0;
    virtual void WriteAt(std::uint64_t pos, const void* src, std::size_t n) = 0;
    virtual void Flush() {}
    // Tells the stream that these bytes will be read soon (a file starts reading them).
    virtual void WillNeed(std::uint64_t /*pos*/, std::size_t /*n*/) {}

    // Exactly n bytes or an error saying where the stream ends.
    void ReadExact(std::uint64_t pos, void* dst, std::size_t n, const char* what);
    [[noreturn]] void Fail(const std::string& what) const;
};

class TFileByteStream : public TByteStream {
public:
    enum class Mode { Read, Create, Update };
    TFileByteStream(const std::filesystem::path& path, Mode mode);
    ~TFileByteStream() override;
    TFileByteStream(const TFileByteStream&) = delete;
    TFileByteStream& operator=(const TFileByteStream&) = delete;

    std::string Name() const override { return fPath.string(); }
    std::uint64_t Size() const override;
    std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) override;
    void WriteAt(std::uint64_t pos, const void* src, std::size_t n) override;
    void Flush() override;
    void WillNeed(std::uint64_t pos, std::size_t n) override;

private:
    std::filesystem::path fPath;
    int fFd = -1;
};

class TMemoryByteStream : public TByteStream {
public:
    explicit TMemoryByteStream(std::vector<std::uint8_t> bytes = {}, std::string name = "<memory>")
        : fBytes(std::move(bytes)), fName(std::move(name)) {}
    std::string Name() const override { return fName; }
    std::uint64_t Size() const override { return fBytes.size(); }
    std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) override;
    void WriteAt(std::uint64_t pos, const void* src, std::size_t n) override;
    const std::vector<std::uint8_t>& Bytes() const { return fBytes; }
    std::vector<std::uint8_t>& Bytes() { return fBytes; }

private:
    std::vector<std::uint8_t> fBytes;
    std::string fName;
};

}  // namespace kelvor
