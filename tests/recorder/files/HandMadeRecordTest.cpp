// Record files laid down byte by byte: leads rebuilt from stored channels, an
// interrupted recording whose head lists an empty index, and index damage.
#include "recorder/files/BsecRecordFile.h"
#include "tests/recorder/files/HandMadeRecord.h"

#include <gtest/gtest.h>

using namespace kelvor;
using kelvor::test::THandEntry;
using kelvor::test::THandRecord;

namespace {

std::unique_ptr<TBsecRecordFile> OpenBytes(std::vector<std::uint8_t> bytes, TRecordFileMode mode = rfmRead)
{
    return std::make_unique<TBsecRecordFile>(std::make_unique<TMemoryByteStream>(std::move(bytes), "hand.bse"), mode,
                                             [](const std::string&) {});
}

bool Mentions(const std::vector<std::string>& problems, const std::string& what)
{
    for (const auto& p : problems)
        if (p.find(what) != std::string::npos)
            return true;
    return false;
}

// One channel at 250 Hz in three blocks: frames 0..3, 4..6, and 7..11 after which
// the file ends. Sample t holds 10 * t - 7.
THandRecord ThreeBlocks(THandRecord::Index index)
{
    THandRecord r;
    r.index = index;
    const auto run = [](std::uint32_t from, int n) {
        THandEntry e{from, {}};
        for (int t = int(from); t < int(from) + n; ++t)
            e.values.push_back(std::int16_t(10 * t - 7));
        return e;
    };
    r.blocks = {{run(0, 4)}, {run(4, 3)}, {run(7, 5)}};
    return r;
}

std::vector<std::int32_t> ThreeBlocksSamples()
{
    std::vector<std::int32_t> v;
    for (int t = 0; t < 12; ++t)
        v.push_back(10 * t - 7);
    return v;
}

}  // namespace

// Stored I, II and V1 rebuild III = II - I, aVR = round(-(I + II) / 2),
// aVL = round((2 I - II) / 2), aVF = round((2 II - I) / 2), halves to even, each
// held within -32768..32766 so that a computed lead never reads as a gap.
TEST(HandMadeRecord, LeadsRebuiltFromStoredChannelsExactly)
{
    const std::int16_t G = 0x7FFF;
    struct Frame {
        std::int16_t i, ii, v1;
        std::int32_t iii, avr, avl, avf;
    };
    const Frame frames[] = {
        {1, 2, 5, 1, -2, 0, 2},                                   // -1.5 -> -2, 1.5 -> 2
        {-1, 0, -5, 1, 0, -1, 0},                                 // 0.5 -> 0 twice
        {3, 2, 0, -1, -2, 2, 0},                                  // -2.5 -> -2
        {-3, -4, 1, -1, 4, -1, -2},                               // 3.5 -> 4, -2.5 -> -2
        {-32768, 32766, 7, 32766, 1, -32768, 32766},              // 65534, -49151, 49150 held in range
        {32766, -32768, 0, -32768, 1, 32766, -32768},
        {G, 5, 9, G, G, G, G},                                    // a gap in I is a gap in every derived lead
    };
    THandRecord r;
    r.storedChannels = 3;
    r.leadSystem = 2;
    r.reconstruction = 1;
    THandEntry e{0, {}};
    for (const Frame& f : frames)
        e.values.insert(e.values.end(), {f.i, f.ii, f.v1});
    r.blocks = {{e}};
    auto file = OpenBytes(r.Bytes());
    ASSERT_EQ(file->EcgChannelCount(), 7);
    ASSERT_EQ(file->EcgLength(), std::int64_t(std::size(frames)));
    std::vector<std::vector<std::int32_t>> leads;
    for (int L = 0; L < 7; ++L)
        leads.push_back(file->GetEcgChannelBuf(L, 0, file->EcgLength()));
    for (std::size_t n = 0; n < std::size(frames); ++n) {
        const Frame& f = frames[n];
        const std::vector<std::int32_t> want = {f.i, f.ii, f.iii, f.avr, f.avl, f.avf, f.v1};
        for (int L = 0; L < 7; ++L)
            EXPECT_EQ(leads[std::size_t(L)][n], want[std::size_t(L)]) << "frame " << n << " lead " << L;
    }
}

// A recording cut short after the header was first updated lists an index with no
// cue points. The blocks hold the signal, so they are scanned and the fault named;
// update mode stores the rebuilt index so the next reader needs no scan.
TEST(HandMadeRecord, EmptyIndexOfAnInterruptedRecordingIsRebuiltFromTheBlocks)
{
    const auto bytes = ThreeBlocks(THandRecord::Index::EmptyInHead).Bytes();
    {
        auto f = OpenBytes(bytes);
        EXPECT_TRUE(f->IndexRebuilt());
        EXPECT_EQ(f->EcgLength(), 12);
        EXPECT_EQ(f->GetEcgChannelBuf(0, 0, 12), ThreeBlocksSamples());
        EXPECT_TRUE(Mentions(f->Problems(), "locates no ECG data")) << (f->Problems().empty() ? "" : f->Problems()[0]);
    }
    auto updated = OpenBytes(bytes, rfmUpdate);
    updated->UpdateHeader();
    const auto repaired = static_cast<TMemoryByteStream&>(updated->Stream()).Bytes();
    auto f = OpenBytes(repaired);
    EXPECT_FALSE(f->IndexRebuilt());
    EXPECT_TRUE(f->Problems().empty());
    EXPECT_EQ(f->EcgLength(), 12);
    EXPECT_EQ(f->GetEcgChannelBuf(0, 0, 12), ThreeBlocksSamples());

    // Without an index tag at all the blocks are scanned quietly, as before.
    auto none = OpenBytes(ThreeBlocks(THandRecord::Index::None).Bytes());
    EXPECT_TRUE(none->IndexRebuilt());
    EXPECT_EQ(none->EcgLength(), 12);
}

// An index whose ends name times or lengths that the entries they point at do not
// hold would give the signal a length of up to 2^31 samples: it is damage, reported,
// and the blocks give the signal instead.
TEST(HandMadeRecord, IndexEndsThatTheBlocksDoNotHoldAreDamage)
{
    struct Case {
        const char* name;
        std::size_t cue;
        int field;  // 0 CueTime, 4 CueTimeLength
        std::uint32_t value;
    };
    const Case cases[] = {
        {"last cue time far past the data", 2, 0, 0x7FFFFFFFu - 999},
        {"first cue time far past the data", 0, 0, 0x7FFFFFFFu - 999},
        {"last cue length more than its entry", 2, 4, 0x7FFFFFFFu},
        {"last cue time one frame late", 2, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ThreeBlocks(THandRecord::Index::Full);
        auto bytes = r.Bytes();
        test::PutLe32(bytes, r.CuePointPosition(c.cue) + std::uint64_t(c.field), c.value);
        auto f = OpenBytes(bytes);
        EXPECT_EQ(f->EcgLength(), 12);
        EXPECT_EQ(f->GetEcgChannelBuf(0, 0, 12), ThreeBlocksSamples());
        EXPECT_TRUE(f->IndexRebuilt());
        EXPECT_TRUE(Mentions(f->Problems(), "stored index"));
    }
    // The undamaged index is used as it is.
    auto f = OpenBytes(ThreeBlocks(THandRecord::Index::Full).Bytes());
    EXPECT_FALSE(f->IndexRebuilt());
    EXPECT_TRUE(f->Problems().empty());
    EXPECT_EQ(f->GetEcgChannelBuf(0, 0, 12), ThreeBlocksSamples());
    EXPECT_EQ(f->BlockCount(), 3u);
}

// Without an index the entry headers give the times. One damaged header, hours
// away from the rest, must neither stretch the signal to 2^31 samples nor cost the
// entries around it: the run holding most of the signal is kept.
TEST(HandMadeRecord, BlockTimeHoursAwayFromTheSignalIsDamage)
{
    struct Case {
        const char* name;
        std::size_t entry;
        std::uint32_t time;
        std::int64_t start, end;  // of the signal read back
    };
    const Case cases[] = {
        {"last entry", 2, 0x7FFFFFFFu - 999, 0, 7},
        {"first entry", 0, 0x7FFFFFFFu - 999, 4, 12},
        {"middle entry", 1, 1u << 30, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ThreeBlocks(THandRecord::Index::None);
        auto bytes = r.Bytes();
        test::PutLe32(bytes, r.entryPositions[c.entry] + 1, c.time);
        auto f = OpenBytes(bytes);
        EXPECT_EQ(f->EcgStartTime(), c.start);
        EXPECT_EQ(f->EcgLength(), c.end);
        auto want = ThreeBlocksSamples();
        if (c.entry == 1)
            std::fill(want.begin() + 4, want.begin() + 7, 0x7FFF);  // its frames have no time to go to
        EXPECT_EQ(f->GetEcgChannelBuf(0, c.start, c.end - c.start),
                  std::vector<std::int32_t>(want.begin() + c.start, want.begin() + c.end));
        EXPECT_TRUE(Mentions(f->Problems(), "hours away"));
    }
}
