#pragma once
// Record files laid down byte by byte from the container layout, independent of
// the writer under test: file header, meta-seek, ECG information, clusters, data
// blocks of ECG entries and, as asked, no index, an empty index in the head (what
// a recording interrupted after its first header update leaves) or a full index
// after the last block.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kelvor::test {

class TLeBytes {
public:
    std::vector<std::uint8_t> b;
    void u8(unsigned v) { b.push_back(std::uint8_t(v)); }
    void u16(unsigned v) { u8(v & 0xFF), u8(v >> 8 & 0xFF); }
    void u32(std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    void u64(std::uint64_t v) { u32(std::uint32_t(v)), u32(std::uint32_t(v >> 32)); }
    void f32(float v)
    {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void tag(unsigned id, std::uint32_t size) { u8(38), u8(id), u8(1), u32(size); }
};

struct THandEntry {
    std::uint32_t time;                // index of the first frame
    std::vector<std::int16_t> values;  // frames of stored channels, interleaved
};

struct THandRecord {
    enum class Index { None, EmptyInHead, Full };
    std::uint16_t rate = 250;
    std::uint8_t storedChannels = 1;
    std::uint8_t leadSystem = 1;  // 1 bipolar, 2 monopolar
    std::uint8_t reconstruction = 0;
    Index index = Index::Full;
    std::uint16_t recId = 0x1234;
    std::vector<std::vector<THandEntry>> blocks;  // the ECG entries of each block

    // Where each entry's header lands, in block order; filled by Bytes().
    std::vector<std::uint64_t> entryPositions;
    std::uint64_t indexPosition = 0;

    std::vector<std::uint8_t> Bytes()
    {
        constexpr std::uint64_t kBlock = 10240;
        const bool emptyIndex = index == Index::EmptyInHead, fullIndex = index == Index::Full;
        const unsigned seekEntries = 2 + (emptyIndex || fullIndex ? 1 : 0);
        const std::uint64_t seekPos = 15, ecgInfoPos = seekPos + 8 + 9 * seekEntries, afterInfo = ecgInfoPos + 7 + 115;
        const std::uint64_t emptyIndexPos = afterInfo, clustersPos = afterInfo + (emptyIndex ? 8 : 0);
        const std::uint64_t dataEnd = kBlock * (blocks.size() + 1);
        indexPosition = emptyIndex ? emptyIndexPos : fullIndex ? dataEnd : 0;

        TLeBytes f;
        for (char c : std::string("BSEC")) f.u8(std::uint8_t(c));
        f.u8(15), f.u16(1), f.u64(seekPos);
        f.tag(2, 8 + 9 * seekEntries);
        f.u8(seekEntries);
        f.u8(5), f.u64(ecgInfoPos);
        if (emptyIndex || fullIndex) f.u8(37), f.u64(indexPosition);
        f.u8(32), f.u64(clustersPos);
        f.tag(5, 7 + 115);
        f.u16(rate), f.u8(storedChannels), f.u8(0), f.u32(40960000), f.u32(10000);
        for (int i = 0; i < 20; ++i) f.f32(1.0f);
        for (int i = 0; i < 20; ++i) f.u8(0);
        f.u8(leadSystem), f.u8(reconstruction), f.u8(0);
        if (emptyIndex) f.tag(37, 8), f.u8(0);
        const std::uint64_t clusterLength = blocks.empty() ? 11 : dataEnd - clustersPos;
        f.tag(32, std::uint32_t(clusterLength)), f.u32(std::uint32_t(clusterLength >> 32));
        f.b.resize(kBlock, 0);

        struct TCue {
            std::uint32_t time, length;
            std::uint64_t pos;
        };
        std::vector<TCue> cues;
        entryPositions.clear();
        for (const auto& entries : blocks) {
            const std::size_t start = f.b.size();
            f.tag(33, kBlock), f.u16(recId);
            for (const THandEntry& e : entries) {
                entryPositions.push_back(f.b.size());
                cues.push_back({e.time, std::uint32_t(e.values.size() / storedChannels), f.b.size()});
                f.u8(32), f.u32(e.time), f.u16(std::uint32_t(2 * e.values.size()));
                for (std::int16_t v : e.values) f.u16(std::uint16_t(v));
            }
            f.b.resize(start + kBlock, 0);
        }
        if (fullIndex) {
            const std::uint32_t cuesSize = 7 + 6 + 16 * std::uint32_t(cues.size());
            f.tag(37, 8 + cuesSize), f.u8(1);
            f.tag(38, cuesSize), f.u8(13), f.u8(32), f.u32(std::uint32_t(cues.size()));
            for (const TCue& c : cues) f.u32(c.time), f.u32(c.length), f.u64(c.pos);
        }
        return f.b;
    }

    // File offset of cue point `i` of the full index (its CueTime; CueTimeLength follows).
    std::uint64_t CuePointPosition(std::size_t i) const { return indexPosition + 8 + 13 + 16 * i; }
};

inline void PutLe32(std::vector<std::uint8_t>& bytes, std::uint64_t pos, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k) bytes[pos + std::uint64_t(k)] = std::uint8_t(v >> (8 * k));
}

}  // namespace kelvor::test
