// libFuzzer target: bytes from the recorder as the communicator meets them. The first
// byte picks a script of commands (connect sequence, record queries, file list, file
// portions, ECG stream, write commands); the rest is the recorder's answers, one piece
// per request: a 16-bit little-endian length, then that many bytes. They go through the
// receive ring, the header search and the reply parsers on the worker thread. The same
// bytes are also fed to the emulator's non-blocking packet scanner.
#include "LinkScript.h"

#include "recorder/protocol/Packet.h"

#include <cstddef>
#include <cstdint>

using namespace kelvor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const int script = data[0] % fuzz::cScriptCount;
    std::size_t at = 1;
    auto answer = [&](ByteSpan) {
        if (size - at < 2) return Bytes{};
        const std::size_t n = std::min<std::size_t>(data[at] | std::size_t(data[at + 1]) << 8, size - at - 2);
        at += 2;
        Bytes b(data + at, data + at + n);
        at += n;
        return b;
    };
    // A file piece is never longer than asked for nor outside the range asked for
    // (positions 100 to 6100 of script 3).
    fuzz::RunLinkScript(script, answer, [](std::uint32_t pos, std::uint32_t n) {
        if (n == 0 || n > TLMXCommunicator::cMaxFilePiece || pos < 100 || pos + n > 6100) __builtin_trap();
    });

    TPacketScanner scan;
    scan.Feed(ByteSpan(data, size / 2));
    scan.Feed(ByteSpan(data + size / 2, size - size / 2));
    while (auto p = scan.Next())
        if (p->size() + cPacketOverhead > 0xFFFF) __builtin_trap();
    return 0;
}
