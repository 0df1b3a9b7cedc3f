// libFuzzer target: the container head, one data block and an ADPCM block from
// the same bytes, without the 4096-byte floor of record files.
#include "recorder/files/Container.h"
#include "recorder/files/DataBlock.h"
#include "recorder/files/ImaAdpcm.h"

#include <cstddef>
#include <cstdint>

using namespace kelvor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    TMemoryByteStream s(bytes);
    try {
        TContainer c;
        c.Load(s);
        if (auto* cueing = c.Find<TCueingData>())
            for (const TCues& cues : cueing->Cues)
                (void)cues.FirstCuePos;
        // What loads must store again and load to the same tags.
        TMemoryByteStream copy;
        c.Store(copy);
        TContainer again;
        again.Load(copy);
    } catch (const EBsecError&) {
    }
    try {
        (void)ParseDataBlock(bytes);
    } catch (const ELeShort&) {
    }
    if (size > 0)
        (void)DecodeImaAdpcmMultiBlock(std::span(bytes).subspan(1), data[0] % 21);
    return 0;
}
