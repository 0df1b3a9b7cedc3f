#pragma once
// Record files laid down byte by byte from the container layout, independent of
// the writer under test: file header, meta-seek, ECG information, clusters, data
// blocks of ECG entries and, as asked, no index, an empty index in the head (what
// a recording interrupted after its first header update leaves) or a full index
// after the last block. Optionally the head also carries the start time, the
// recorder and the patient, and blocks carry beat entries after their ECG.
#include <cstdint>
#include <cstring>
#include <optional>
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
    void zeros(std::size_t n) { b.insert(b.end(), n, 0); }
    // UTF-16 big-endian, zero padded to `width` bytes.
    void utf16be(const std::u16string& s, std::size_t width)
    {
        const std::size_t start = b.size();
        for (char16_t c : s) u8(c >> 8), u8(c & 0xFF);
        b.resize(start + width, 0);
    }
    void ansi(const std::string& s, std::size_t width)
    {
        const std::size_t start = b.size();
        for (char c : s) u8(std::uint8_t(c));
        b.resize(start + width, 0);
    }
};

// One beat entry: the first beat's time (ms) and each beat's offset from it with its word.
struct THandBeats {
    std::uint32_t time;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> beats;
};

struct THandStart {
    unsigned day, month, year, hour, minute, second, msec;
};

struct THandPatient {
    std::u16string name, idCode;
    unsigned birthDay = 0, birthMonth = 0, birthYear = 0;
    std::uint8_t gender = 0;  // 0 male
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
    std::vector<std::vector<THandBeats>> beats;   // beat entries of block i, after its ECG
    std::optional<THandStart> start;              // extended information tag
    std::optional<THandPatient> patient;          // patient tag
    std::optional<std::pair<std::string, std::string>> recorder;  // model and serial (ANSI)

    // Where each entry's header lands, in block order; filled by Bytes().
    std::vector<std::uint64_t> entryPositions;
    std::uint64_t indexPosition = 0;

    std::vector<std::uint8_t> Bytes()
    {
        constexpr std::uint64_t kBlock = 10240;
        const bool emptyIndex = index == Index::EmptyInHead, fullIndex = index == Index::Full;
        const unsigned seekEntries = 2 + (emptyIndex || fullIndex ? 1 : 0) + (start ? 1 : 0) + (patient ? 1 : 0)
                                     + (recorder ? 1 : 0);
        const std::uint64_t seekPos = 15, ecgInfoPos = seekPos + 8 + 9 * seekEntries;
        const std::uint64_t extPos = ecgInfoPos + 7 + 115, extEnd = extPos + (start ? 7 + 878 : 0);
        const std::uint64_t patientPos = extEnd, patientEnd = patientPos + (patient ? 7 + 3653 : 0);
        const std::uint64_t recorderPos = patientEnd, afterInfo = recorderPos + (recorder ? 7 + 172 : 0);
        const std::uint64_t emptyIndexPos = afterInfo, clustersPos = afterInfo + (emptyIndex ? 8 : 0);
        const std::uint64_t dataEnd = kBlock * (blocks.size() + 1);
        indexPosition = emptyIndex ? emptyIndexPos : fullIndex ? dataEnd : 0;

        TLeBytes f;
        for (char c : std::string("BSEC")) f.u8(std::uint8_t(c));
        f.u8(15), f.u16(1), f.u64(seekPos);
        f.tag(2, 8 + 9 * seekEntries);
        f.u8(seekEntries);
        f.u8(5), f.u64(ecgInfoPos);
        if (start) f.u8(7), f.u64(extPos);
        if (patient) f.u8(8), f.u64(patientPos);
        if (recorder) f.u8(6), f.u64(recorderPos);
        if (emptyIndex || fullIndex) f.u8(37), f.u64(indexPosition);
        f.u8(32), f.u64(clustersPos);
        f.tag(5, 7 + 115);
        f.u16(rate), f.u8(storedChannels), f.u8(0), f.u32(40960000), f.u32(10000);
        for (int i = 0; i < 20; ++i) f.f32(1.0f);
        for (int i = 0; i < 20; ++i) f.u8(0);
        f.u8(leadSystem), f.u8(reconstruction), f.u8(0);
        if (start) {
            f.tag(7, 7 + 878);
            f.u8(start->day), f.u8(start->month), f.u16(start->year);
            f.u8(start->hour), f.u8(start->minute), f.u8(start->second), f.u16(start->msec);
            f.zeros(878 - 9);
        }
        if (patient) {
            f.tag(8, 7 + 3653);
            f.utf16be(patient->name, 320);
            f.u8(patient->birthDay), f.u8(patient->birthMonth), f.u16(patient->birthYear);
            f.u8(patient->gender), f.u16(0), f.u16(0);
            f.zeros(1024);  // note
            f.utf16be(patient->idCode, 100);
            f.zeros(3653 - 320 - 4 - 5 - 1024 - 100);
        }
        if (recorder) {
            f.tag(6, 7 + 172);
            f.ansi(recorder->first, 82), f.ansi(recorder->second, 82), f.u64(0);
        }
        if (emptyIndex) f.tag(37, 8), f.u8(0);
        const std::uint64_t clusterLength = blocks.empty() ? 11 : dataEnd - clustersPos;
        f.tag(32, std::uint32_t(clusterLength)), f.u32(std::uint32_t(clusterLength >> 32));
        f.b.resize(kBlock, 0);

        struct TCue {
            std::uint32_t time, length;
            std::uint64_t pos;
        };
        std::vector<TCue> cues, beatCues;
        entryPositions.clear();
        for (std::size_t bi = 0; bi < blocks.size(); ++bi) {
            const auto& entries = blocks[bi];
            const std::size_t blockStart = f.b.size();
            f.tag(33, kBlock), f.u16(recId);
            for (const THandEntry& e : entries) {
                entryPositions.push_back(f.b.size());
                cues.push_back({e.time, std::uint32_t(e.values.size() / storedChannels), f.b.size()});
                f.u8(32), f.u32(e.time), f.u16(std::uint32_t(2 * e.values.size()));
                for (std::int16_t v : e.values) f.u16(std::uint16_t(v));
            }
            for (const THandBeats& e : bi < beats.size() ? beats[bi] : std::vector<THandBeats>{}) {
                beatCues.push_back({e.time, e.beats.empty() ? 0 : e.beats.back().first + 1, f.b.size()});
                f.u8(41), f.u32(e.time), f.u16(std::uint32_t(6 * e.beats.size()));
                for (const auto& [offset, hr] : e.beats) f.u32(offset), f.u16(hr);
            }
            f.b.resize(blockStart + kBlock, 0);
        }
        if (fullIndex) {
            const std::uint32_t cuesSize = 7 + 6 + 16 * std::uint32_t(cues.size());
            const std::uint32_t beatCuesSize = beatCues.empty() ? 0 : 7 + 6 + 16 * std::uint32_t(beatCues.size());
            f.tag(37, 8 + cuesSize + beatCuesSize), f.u8(beatCues.empty() ? 1 : 2);
            f.tag(38, cuesSize), f.u8(13), f.u8(32), f.u32(std::uint32_t(cues.size()));
            for (const TCue& c : cues) f.u32(c.time), f.u32(c.length), f.u64(c.pos);
            if (!beatCues.empty()) {
                f.tag(38, beatCuesSize), f.u8(13), f.u8(41), f.u32(std::uint32_t(beatCues.size()));
                for (const TCue& c : beatCues) f.u32(c.time), f.u32(c.length), f.u64(c.pos);
            }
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
