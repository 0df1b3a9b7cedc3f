// Record files written from live units and read back as a signal source.
#include "recorder/files/BsecRecordFile.h"
#include "recorder/files/ImaAdpcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace kelvor;

namespace {

// Writes record files from a synthetic live signal and reads them back as a signal source, on
// memory streams and on disk. Configure sets the head, and Feed hands over the frames in uneven
// chunks with the beats after each one. Written returns the bytes either after Close, with the
// index, or after only flushing the blocks, with no index. Open reads them back and can collect
// the log. TagOffset finds head tags through the meta-seek, ParseDataBlock and the byte offsets
// reach into blocks, and the damage tests patch those bytes to check which faults stop opening and
// which are only reported. kRate is 1000 frames a second, so a frame number equals its time in ms,
// which BeatsOf and Feed rely on.
constexpr int kRate = 1000;

// Live value of lead `lead` at frame t: limb leads follow Einthoven from I and II,
// V leads are independent; values are not multiples of 50 and include negatives.
std::int32_t LiveSample(int lead, std::int64_t t)
{
    // lround keeps the values reproducible. The added sawtooth of 0..252 moves samples off
    // multiples of 50, so the file's division by 50 really truncates.
    const auto wave = [&](double phase, double amp) {
        return std::int32_t(std::lround(amp * std::sin(0.013 * double(t) + phase))) + std::int32_t(t % 37) * 7;
    };
    const std::int32_t i = wave(0.0, 180000), ii = wave(1.1, 240000);
    switch (lead) {
    case 0: return i;
    case 1: return ii;
    case 2: return ii - i;
    case 3: return -(i + ii) / 2;
    case 4: return (2 * i - ii) / 2;
    case 5: return (2 * ii - i) / 2;
    // Leads 6 and up are independent waves with their own phase and amplitude.
    default: return wave(0.3 * lead, 90000 + 5000 * lead);
    }
}

std::vector<std::vector<std::int32_t>> LiveChunk(int leads, std::int64_t from, std::int64_t count)
{
    // The result is indexed [lead][frame], the layout AddEcgChannelData takes.
    std::vector<std::vector<std::int32_t>> out(static_cast<std::size_t>(leads));
    for (int l = 0; l < leads; ++l)
        for (std::int64_t t = from; t < from + count; ++t)
            out[std::size_t(l)].push_back(LiveSample(l, t));
    return out;
}

// The defaults are 12 monopolar leads, 5000 frames and beats. Of these leads, 8 are stored per
// frame, the rest rebuilt.
struct Recording {
    int leads = 12;
    TEcgLeadSystem system = esMonopolar;
    std::int64_t frames = 5000;
    bool beats = true;
};

// Beats fall every 830 ms from 400 while inside the recording. For 5000 frames that is 400, 1230,
// 2060, 2890, 3720 and 4550. The second field is 60 + ms % 50.
std::vector<TBeat> BeatsOf(std::int64_t frames)
{
    std::vector<TBeat> beats;
    for (std::int32_t ms = 400; ms < frames * 1000 / kRate; ms += 830)
        beats.push_back({ms, 60 + ms % 50});
    return beats;
}

void Configure(TBsecRecordFile& f, const Recording& r)
{
    f.SetEcgChannelCount(r.leads);
    f.SetEcgMeasFreq(kRate);
    // Live units are divided by 50 in the file, so 204800 per millivolt reads back as 4096.
    f.SetOneMillivoltValue(204800.0);
    f.SetEcgLeadSystem(r.system);
    f.SetReconstructionMethod(r.system == esMonopolar ? rmIiiAvDrop : rmDirect);
    f.SetStartRecordTime({{5, 3, 2009}, {14, 7, 33, 120}});
    f.SetRecorderModel("Корвета");
    f.SetRecorderSerialNo("1234");
    f.SetRecorderFwVersionCode(0x0003000100000000LL);
    f.SetRecordId(0x5A5A5A5A);
    f.SetComment("проба");
    f.SetFlip(true);
    f.SetCableCode(cc10AMonopolar);
    f.UpdateHeader();  // as the recorder does before the first data
}

// Feeds the recording in replies of uneven size with the beats between them.
void Feed(TBsecRecordFile& f, const Recording& r)
{
    const auto beats = r.beats ? BeatsOf(r.frames) : std::vector<TBeat>{};
    std::size_t nextBeat = 0;
    for (std::int64_t t = 0; t < r.frames;) {
        // Chunks are 37 + t % 91 frames, cut at the end: 37 at t = 0, then 74 at t = 37. Their
        // edges fall at varied points relative to the blocks.
        const std::int64_t n = std::min<std::int64_t>(r.frames - t, 37 + t % 91);
        ASSERT_TRUE(f.AddEcgChannelData(LiveChunk(r.leads, t, n), t, n));
        t += n;
        const auto first = nextBeat;
        // Beats before the end of the chunk just written are handed over right after it. Times are
        // in ms, which equal frames at kRate.
        while (nextBeat < beats.size() && beats[nextBeat].Time < t)
            ++nextBeat;
        f.AddBeatsData(beats.data() + first, nextBeat - first);
    }
}

enum class End { Closed, Flushed };  // Flushed: all data in blocks, as a crash leaves them: no index

std::vector<std::uint8_t> Written(const Recording& r, End end = End::Closed)
{
    TBsecRecordFile f(std::make_unique<TMemoryByteStream>(std::vector<std::uint8_t>{}, "mem.bse"), rfmWrite);
    Configure(f, r);
    Feed(f, r);
    if (end == End::Closed) {
        f.SetConclusion("Синусовый ритм");
        f.Close();
    }
    // The data is flushed without Close, so neither the conclusion nor the index is written.
    for (int i = 0; end == End::Flushed && i < 3; ++i)
        f.StoreData();
    return static_cast<TMemoryByteStream&>(f.Stream()).Bytes();  // a copy, before the destructor completes the file
}

std::unique_ptr<TBsecRecordFile> Open(std::vector<std::uint8_t> bytes, std::vector<std::string>* log = nullptr)
{
    TLogFn fn;
    if (log)
        fn = [log](const std::string& s) { log->push_back(s); };
    // The stream's name "rec.bse" is the prefix that errors and log lines carry.
    return std::make_unique<TBsecRecordFile>(std::make_unique<TMemoryByteStream>(std::move(bytes), "rec.bse"),
                                             rfmRead, fn);
}

// Truncates toward zero and clamps to [−32768, 32766]. For example, −75 gives −1 and 2000000 gives
// 32766. The ceiling keeps stored samples off 0x7FFF, the value that gaps and frames outside the
// signal read as.
std::int32_t FileValue(std::int32_t live) { return std::clamp(live / 50, -32768, 32766); }

// Every stored lead exactly, derived leads within one unit of the live lead / 50.
void ExpectSamples(TBsecRecordFile& f, int leads, std::int64_t from, std::int64_t count)
{
    for (int l = 0; l < leads; ++l) {
        const auto got = f.GetEcgChannelBuf(l, from, count);
        ASSERT_EQ(got.size(), std::size_t(count));
        // III from truncated I and II is within one unit; aVR, aVL, aVF halve a sum
        // of two truncations and a rounding, within two.
        const int tolerance = leads != 12 || l < 2 || l > 5 ? 0 : l == 2 ? 1 : 2;
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int32_t want = FileValue(LiveSample(l, from + i));
            if (tolerance)
                ASSERT_LE(std::abs(got[std::size_t(i)] - want), tolerance) << "lead " << l << " frame " << from + i;
            else
                ASSERT_EQ(got[std::size_t(i)], want) << "lead " << l << " frame " << from + i;
        }
    }
}

// Offset of a head tag, from the meta-seek.
std::uint64_t TagOffset(const std::vector<std::uint8_t>& b, std::uint8_t id)
{
    // b[22] is the entry count. Each 9-byte entry from offset 23 holds an id and a 64-bit offset
    // stored as two little-endian halves. A tag that is not listed yields 0.
    for (std::size_t i = 0; i < b[22]; ++i) {
        const std::uint8_t* e = &b[23 + 9 * i];
        if (e[0] == id)
            return LeU32(e + 1) | std::uint64_t(LeU32(e + 5)) << 32;
    }
    return 0;
}

}  // namespace

namespace {

// A memory stream that remembers which bytes were announced and which were read.
struct TWatchedStream : TMemoryByteStream {
    using TMemoryByteStream::TMemoryByteStream;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Announced, Read;  // [begin, end)
    bool Watching = false;
    // Announcements are recorded at all times; the test clears them before the measured call
    // instead.
    void WillNeed(std::uint64_t pos, std::size_t n) override { Announced.push_back({pos, pos + n}); }
    std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) override
    {
        // Reads are recorded only while Watching, so loading the index on the first call is not
        // counted.
        if (Watching)
            Read.push_back({pos, pos + n});
        return TMemoryByteStream::ReadAt(pos, dst, n);
    }
};

}  // namespace

// A day-long record's heart-rate strip reads a small entry in every block: the file is
// told of them all first, so the disk fetches them together instead of one by one.
TEST(BsecRecordFile, BeatReadsAreAnnouncedBeforeTheyAreMade)
{
    const Recording r;
    auto stream = std::make_unique<TWatchedStream>(Written(r), "rec.bse");
    TWatchedStream* watched = stream.get();
    TBsecRecordFile f(std::move(stream), rfmRead);
    // The first full read loads the index. Only the second read's block accesses are measured.
    ASSERT_EQ(f.GetBeatChannelBuf(0, r.frames), BeatsOf(r.frames));  // the index is loaded once
    watched->Announced.clear();
    watched->Watching = true;
    ASSERT_EQ(f.GetBeatChannelBuf(0, r.frames), BeatsOf(r.frames));
    ASSERT_FALSE(watched->Read.empty());
    for (const auto& read : watched->Read) {
        const std::uint64_t from = read.first, to = read.second;
        // A read counts as announced only when a single announced range contains all of it.
        const bool covered = std::any_of(watched->Announced.begin(), watched->Announced.end(),
                                         [&](const auto& a) { return a.first <= from && to <= a.second; });
        EXPECT_TRUE(covered) << "read of " << from << ".." << to << " was not announced";
    }
}

TEST(BsecRecordFile, TwelveLeadMonopolarRecordReadsBackWithRebuiltLimbLeads)
{
    const Recording r;
    auto f = Open(Written(r));
    EXPECT_FALSE(f->IndexRebuilt());
    EXPECT_EQ(f->EcgChannelCount(), 12);
    EXPECT_EQ(f->EcgStartTime(), 0);
    EXPECT_EQ(f->EcgLength(), r.frames);
    EXPECT_EQ(f->EcgMeasFreq(), kRate);
    // 204800 / 50 = 4096.
    EXPECT_EQ(f->OneMillivoltValue(), 4096.0);
    EXPECT_EQ(f->EcgLeadSystem(), esMonopolar);
    EXPECT_EQ(f->ReconstructionMethod(), rmIiiAvDrop);
    EXPECT_EQ(f->CableCode(), cc10AMonopolar);
    EXPECT_TRUE(f->Flip());
    EXPECT_FALSE(f->RespEnable());
    EXPECT_EQ(f->StartRecordTime(), (TRecordStartTime{{5, 3, 2009}, {14, 7, 33, 120}}));
    EXPECT_EQ(f->RecorderModel(), "Корвета");
    EXPECT_EQ(f->RecorderSerialNo(), "1234");
    EXPECT_EQ(f->RecorderFwVersionCode(), 0x0003000100000000LL);
    EXPECT_EQ(f->RecordId(), 0x5A5A5A5Au);
    EXPECT_EQ(f->Comment(), "проба");
    EXPECT_EQ(f->Conclusion(), "Синусовый ритм");

    ExpectSamples(*f, 12, 0, r.frames);
    // Windows across block edges and past both ends.
    ExpectSamples(*f, 12, 630, 20);
    // Frames 4997..5002 are read: index 2 is the last frame, 4999, and the three past the end read
    // as 0x7FFF.
    const auto outside = f->GetEcgChannelBuf(7, r.frames - 3, 6);
    EXPECT_EQ(outside[2], FileValue(LiveSample(7, r.frames - 1)));
    EXPECT_EQ(std::vector<std::int32_t>(outside.begin() + 3, outside.end()), std::vector<std::int32_t>(3, 0x7FFF));
    // Frames before 0 are gaps too, and a lead index equal to the count returns an empty vector.
    EXPECT_EQ(f->GetEcgChannelBuf(0, -2, 2), std::vector<std::int32_t>(2, 0x7FFF));
    EXPECT_TRUE(f->GetEcgChannelBuf(12, 0, 10).empty());

    EXPECT_EQ(f->GetBeatChannelBuf(0, r.frames), BeatsOf(r.frames));
    const auto some = f->GetBeatChannelBuf(1230, 830);  // both ends inclusive
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some[0].Time, 1230);
    EXPECT_EQ(some[1].Time, 2060);
}

// The 8 bipolar leads are all stored, so a frame is 8 × 2 = 16 bytes. The first block is the head,
// and data blocks follow one cDataBlockSize apart.
TEST(BsecRecordFile, BlocksHoldWholeFramesAndEveryEntryIsIndexed)
{
    Recording r;
    r.leads = 8;
    r.system = esBipolar;
    r.frames = 1000;
    r.beats = false;
    const auto bytes = Written(r, End::Flushed);  // no index: the blocks alone
    ASSERT_EQ(bytes.size() % cDataBlockSize, 0u);
    std::int64_t next = 0;
    for (std::size_t pos = cDataBlockSize; pos < bytes.size(); pos += cDataBlockSize) {
        const TParsedBlock b = ParseDataBlock(std::span(bytes).subspan(pos, cDataBlockSize));
        ASSERT_TRUE(b.Error.empty());
        for (const TDataEntry& e : b.Entries) {
            ASSERT_EQ(e.DataId, diEcg);
            EXPECT_EQ(e.DataSize % 16, 0u);
            EXPECT_EQ(std::int64_t(e.DataTime), next);
            // Each entry must start where the previous one ended, so no frame is lost or repeated
            // across entries or blocks.
            next += e.DataSize / 16;
        }
    }
    EXPECT_EQ(next, 1000);
    // Block 2 starts at offset 20480, as the log below shows, so blocks are 10240 bytes. A 9-byte
    // block header and one 7-byte entry header leave 10224 bytes, which is 639 frames.
    EXPECT_EQ(bytes.size(), 3 * cDataBlockSize);  // head block + 639 + 361 frames

    auto f = Open(bytes);
    // Without an index, opening scans the blocks and reports that the index was rebuilt.
    EXPECT_TRUE(f->IndexRebuilt());
    EXPECT_EQ(f->EcgLength(), 1000);
    ExpectSamples(*f, 8, 0, 1000);
}

// The conclusion may be set before the recording starts; writing the first block
// must not lose it. The cluster runs from its tag to the end of the last block even
// though closing adds meta-seek entries before it, and the index after the blocks is
// not counted as one.
TEST(BsecRecordFile, ClosingKeepsAnEarlyConclusionAndTheClusterEndsAtTheLastBlock)
{
    const Recording r;
    TBsecRecordFile w(std::make_unique<TMemoryByteStream>(std::vector<std::uint8_t>{}, "mem.bse"), rfmWrite);
    w.SetConclusion("Синусовый ритм");
    Configure(w, r);
    Feed(w, r);
    w.Close();
    const auto bytes = static_cast<TMemoryByteStream&>(w.Stream()).Bytes();
    auto f = Open(bytes);
    EXPECT_EQ(f->Conclusion(), "Синусовый ритм");
    EXPECT_EQ(f->EcgLength(), r.frames);

    std::uint64_t dataEnd = cDataBlockSize;
    // Data blocks are counted while each one starts with the tag magic and the multi-data-block
    // id. The index that follows does not match, so it is not counted.
    while (dataEnd + 2 <= bytes.size() && bytes[dataEnd] == cTagMagic && bytes[dataEnd + 1] == tiMultiDataBlock)
        dataEnd += cDataBlockSize;
    ASSERT_GT(dataEnd, 2 * cDataBlockSize);
    TMemoryByteStream s(bytes);
    TContainer c;
    c.Load(s);
    const auto* clusters = c.Find<TClusters>();
    ASSERT_NE(clusters, nullptr);
    EXPECT_EQ(clusters->Position() + clusters->ClusterLength, dataEnd);
    // BlockCount leaves out the head block.
    EXPECT_EQ(f->BlockCount(), dataEnd / cDataBlockSize - 1);
}

TEST(BsecRecordFile, GapsOverlapsAndExtremeValues)
{
    TBsecRecordFile f(std::make_unique<TMemoryByteStream>(), rfmWrite);
    f.SetEcgChannelCount(2);
    f.SetEcgMeasFreq(250);
    f.SetEcgLeadSystem(esBipolar);
    // 0x7FFF here is a received sample (gain codes 2, 4 and 6 reach it): it keeps its
    // value, 655. Only the frames that were never handed over read as gaps.
    const std::vector<std::int32_t> a = {100, -75, 0x7FFF, 2000000, -2000000, 49, -49, 50};
    EXPECT_FALSE(f.AddEcgChannelData({a}, 0, 8)) << "one lead for a two-lead record";
    ASSERT_TRUE(f.AddEcgChannelData({a, a}, 0, 8));
    // Frames already written are dropped, so only a[4..7] is appended as frames 8..11.
    ASSERT_TRUE(f.AddEcgChannelData({a, a}, 4, 8));   // frames 4..7 again: only 8..11 are new
    ASSERT_TRUE(f.AddEcgChannelData({a, a}, 20, 8));  // 12..19 missing
    f.Close();
    auto r = Open(static_cast<TMemoryByteStream&>(f.Stream()).Bytes());
    const std::int32_t G = 0x7FFF;
    const std::vector<std::int32_t> want = {
        2, -1, 655, 32766, -32768, 0, 0, 1,  // frames 0..7
        -32768, 0, 0, 1,                    // 8..11 = a[4..7]
        G, G, G, G, G, G, G, G,             // the gap
        2, -1, 655, 32766, -32768, 0, 0, 1};
    // The length is 20 + 8 frames: the gap counts as part of the signal.
    EXPECT_EQ(r->EcgLength(), 28);
    EXPECT_EQ(r->GetEcgChannelBuf(1, 0, 28), want);
}

TEST(BsecRecordFile, FileShorterThan4096BytesIsAnEmptySignal)
{
    auto bytes = Written(Recording{});
    // A file under 4096 bytes opens as an empty signal instead of throwing, and every read returns
    // empty or zero.
    bytes.resize(4095);
    auto f = Open(bytes);
    EXPECT_EQ(f->EcgChannelCount(), 0);
    EXPECT_EQ(f->EcgLength(), 0);
    EXPECT_TRUE(f->GetEcgChannelBuf(0, 0, 100).empty());
    EXPECT_TRUE(f->GetBeatChannelBuf(0, 1000).empty());
    EXPECT_EQ(f->ConvertTimeCountToMS(100), 0);
}

// A recording cut by a crash has no index; its complete entries are found by
// scanning the blocks. Without beats each full block holds 639 frames of 8 channels.
TEST(BsecRecordFile, RecordingCutShortOpensWithItsCompleteData)
{
    Recording r;
    // 639 × 6 + 100 = 3934 frames: six full blocks and one with 100 frames, which with the head
    // makes 8 blocks.
    r.frames = 639 * 6 + 100;
    r.beats = false;
    const auto crashed = Written(r, End::Flushed);
    ASSERT_EQ(crashed.size(), 8 * cDataBlockSize);
    struct Cut {
        std::size_t size;
        std::int64_t frames;
    };
    // Only complete entries count. Cutting into the last entry drops all of it; a block with only
    // its header adds nothing; cutting into the first data block or the head leaves zero frames.
    for (const Cut& c : std::vector<Cut>{
             {crashed.size(), r.frames},              // every block written, no index
             {crashed.size() - 8000, r.frames},       // zeros after the last entry lost
             {7 * cDataBlockSize + 1000, 639 * 6},    // inside the last entry
             {4 * cDataBlockSize + 9, 639 * 3},       // only a block header
             {4 * cDataBlockSize, 639 * 3},
             {cDataBlockSize + 100, 0},
             {cDataBlockSize - 1000, 0}}) {
        SCOPED_TRACE(c.size);
        std::vector<std::string> log;
        auto f = Open({crashed.begin(), crashed.begin() + std::ptrdiff_t(c.size)}, &log);
        EXPECT_TRUE(f->IndexRebuilt());
        EXPECT_EQ(f->EcgLength(), c.frames);
        if (c.frames)
            ExpectSamples(*f, 12, 0, c.frames);
        // The frame just past the recovered data always reads as a gap.
        EXPECT_EQ(f->GetEcgChannelBuf(3, c.frames, 1), std::vector<std::int32_t>{0x7FFF});
    }
}

TEST(BsecRecordFile, ScannedIndexReadsLikeTheStoredOne)
{
    const auto bytes = Written(Recording{});
    auto stored = Open(bytes);
    auto scanned = Open(bytes);
    // BuildCueingData rescans the blocks into a new index. Every read must match the stored
    // index's result.
    scanned->BuildCueingData();
    EXPECT_EQ(scanned->EcgLength(), stored->EcgLength());
    for (int lead : {0, 3, 11})
        EXPECT_EQ(scanned->GetEcgChannelBuf(lead, 1000, 2500), stored->GetEcgChannelBuf(lead, 1000, 2500));
    EXPECT_EQ(scanned->GetBeatChannelBuf(0, 5000), stored->GetBeatChannelBuf(0, 5000));
}

namespace {

struct Damage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
    const char* message;  // fatal: the opening error; otherwise the problem reported
};

void Put32(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint32_t v) { PutLeU32(&b[at], v); }

}  // namespace

TEST(BsecRecordFile, DamagedHeadStopsOpeningWithAClearError)
{
    // Tag offsets used here: magic at +0, version at +2, a 32-bit size at +3 and data from +7. ECG
    // info's data holds the 16-bit sample rate at +7, the channel count at +9 and the
    // reconstruction method at +7 + 113. Setting the high half of the second meta-seek entry's
    // offset moves ECG info past the file, so no channel count is read.
    const std::vector<Damage> cases = {
        {"signature", [](auto& b) { b[1] = 'X'; }, "File Sign Corrupted"},
        {"meta-seek magic", [](auto& b) { b[15] = 0; }, "HeaderRec.Magic <> cTagMagic 0!=38"},
        {"ECG info listed past the end",
         [](auto& b) { Put32(b, 23 + 9 * 1 + 1 + 4, 0x100); }, "ChannelCount not assigned"},
        {"ECG info version", [](auto& b) { b[TagOffset(b, tiEcgInfo) + 2] = 9; }, "Current version not support"},
        {"ECG info size below its record", [](auto& b) { Put32(b, TagOffset(b, tiEcgInfo) + 3, 50); },
         "smaller than its record"},
        {"sample rate 0", [](auto& b) { b[TagOffset(b, tiEcgInfo) + 7] = 0, b[TagOffset(b, tiEcgInfo) + 8] = 0; },
         "sample rate of 0"},
        {"no channels", [](auto& b) { b[TagOffset(b, tiEcgInfo) + 9] = 0; }, "ChannelCount not assigned"},
        {"too many channels", [](auto& b) { b[TagOffset(b, tiEcgInfo) + 9] = 21; }, "at most 20"},
        {"reconstruction method", [](auto& b) { b[TagOffset(b, tiEcgInfo) + 7 + 113] = 7; },
         "unknown reconstruction method 7"},
        {"one channel to rebuild from", [](auto& b) { b[TagOffset(b, tiEcgInfo) + 9] = 1; },
         "cannot be rebuilt from 1"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        auto bytes = Written(Recording{});
        // The meta-seek lists no entry for itself, and its entry 1 is ECG info, the entry the
        // cases patch.
        ASSERT_EQ(TagOffset(bytes, tiMetaSeek), 0u);  // the meta-seek does not list itself
        ASSERT_EQ(bytes[23 + 9], tiEcgInfo);
        d.apply(bytes);
        try {
            Open(bytes);
            ADD_FAILURE() << "opened";
        } catch (const EBsecError& e) {
            // Every opening error starts with the stream's name.
            EXPECT_EQ(std::string(e.what()).rfind("rec.bse: ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(d.message), std::string::npos) << e.what();
        }
    }
}

TEST(BsecRecordFile, DamagedIndexOrBlocksKeepTheRestReadable)
{
    const auto good = Written(Recording{});
    const std::uint64_t cueing = TagOffset(good, tiCueingData);
    ASSERT_GT(cueing, 2 * cDataBlockSize);
    // Inside the ECG cue list, the type sits at +8, a 32-bit count at +9 and 16-byte cues from
    // +13.
    const std::uint64_t firstEcgCues = cueing + 7 + 1;  // the beats' cues come after
    ASSERT_EQ(good[firstEcgCues + 7 + 1], diEcg);

    const std::vector<Damage> cases = {
        {"patient tag magic", [](auto& b) { b[TagOffset(b, tiPatientInfo)] = 1; }, "tag 8"},
        {"cue count past its tag", [&](auto& b) { Put32(b, firstEcgCues + 7 + 2, 0x7FFFFFFF); }, "cue points"},
        {"cueing tag size past the end", [&](auto& b) { Put32(b, cueing + 3, 0xFFFFFF); }, "bytes are left"},
        {"last cue past the end", [&](auto& b) {
             const std::uint32_t n = LeU32(&b[firstEcgCues + 7 + 2]);
             Put32(b, firstEcgCues + 13 + 16 * (n - 1) + 8, 0x7FFFFFF0);
         }, "where no data entry can lie"},
        {"index lost with the file end", [&](auto& b) { b.resize(cueing); }, "outside the file"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        auto bytes = good;
        d.apply(bytes);
        auto f = Open(bytes);
        ASSERT_FALSE(f->Problems().empty());
        EXPECT_NE(f->Problems().front().find(d.message), std::string::npos) << f->Problems().front();
        // Despite each fault, all 5000 frames and every beat still read correctly; the fault
        // appears only in Problems.
        EXPECT_EQ(f->EcgLength(), 5000);
        ExpectSamples(*f, 12, 0, 5000);
        EXPECT_EQ(f->GetBeatChannelBuf(0, 5000), BeatsOf(5000));
    }
}

TEST(BsecRecordFile, DamagedBlockReadsAsOutOfSignalAndIsReported)
{
    const auto good = Written(Recording{});
    const std::uint64_t block2 = 2 * cDataBlockSize;
    std::uint64_t ecgEntry = 0;
    // Entry offsets are relative to their block, so the block's position is added.
    for (const TDataEntry& e : ParseDataBlock(std::span(good).subspan(block2, cDataBlockSize)).Entries)
        if (e.DataId == diEcg)
            ecgEntry = block2 + e.Offset;
    ASSERT_NE(ecgEntry, 0u);
    // An entry header holds the id at +0, the 32-bit time at +1 and the 16-bit byte size at +5. At
    // 16 bytes per stored frame, the size gives the frame count.
    const std::int64_t from = LeU32(&good[ecgEntry + 1]);
    const std::int64_t frames = LeU16(&good[ecgEntry + 5]) / 16;

    const std::vector<Damage> cases = {
        {"entry size past the block", [&](auto& b) { PutLeU16(&b[ecgEntry + 5], 0xFFF0); }, "past the end of its block"},
        {"entry time differs from the index", [&](auto& b) { Put32(b, ecgEntry + 1, 3); }, "the index says time"},
        {"entry type", [&](auto& b) { b[ecgEntry] = diResp; }, "holds type 33"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        auto bytes = good;
        d.apply(bytes);
        std::vector<std::string> log;
        auto f = Open(bytes, &log);
        // Only the damaged entry's frames become gaps; the frames on both sides still read
        // exactly.
        EXPECT_EQ(f->GetEcgChannelBuf(0, from, frames), std::vector<std::int32_t>(std::size_t(frames), 0x7FFF));
        ExpectSamples(*f, 12, 0, from);
        ExpectSamples(*f, 12, from + frames, 5000 - from - frames);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0].rfind("GetChannelBuf Exception rec.bse: ", 0), 0u) << log[0];
        EXPECT_NE(log[0].find(d.message), std::string::npos) << log[0];
        EXPECT_EQ(log.size(), 1u) << "a damaged block is reported once: " << log.back();
    }

    // Scanning skips a block with a broken header and says so.
    auto bytes = good;
    // Breaking block 2's magic makes the rescan skip the whole block and log its offset, 2 × 10240
    // = 20480.
    bytes[block2] = 0;
    std::vector<std::string> log;
    auto f = Open(bytes, &log);
    f->BuildCueingData();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("StreamUpdated error: rec.bse: data block at offset 20480", 0), 0u) << log[0];
    EXPECT_EQ(f->GetEcgChannelBuf(0, from, frames), std::vector<std::int32_t>(std::size_t(frames), 0x7FFF));
    ExpectSamples(*f, 12, from + frames, 5000 - from - frames);
}

TEST(BsecRecordFile, OtherStreamsAreFramedAndIndexed)
{
    Recording r;
    r.frames = 700;
    r.beats = false;
    auto bytes = Written(r, End::Flushed);
    const std::size_t at = bytes.size();
    bytes.resize(at + cDataBlockSize, 0);
    // The new block reuses the first data block's 9-byte header, and its entries follow in the id,
    // time, size, data layout.
    std::copy(bytes.begin() + cDataBlockSize, bytes.begin() + cDataBlockSize + 9, bytes.begin() + std::ptrdiff_t(at));
    std::size_t pos = at + 9;
    const auto entry = [&](std::uint8_t id, std::uint32_t time, std::vector<std::uint8_t> data) {
        bytes[pos] = id;
        PutLeU32(&bytes[pos + 1], time);
        PutLeU16(&bytes[pos + 5], std::uint16_t(data.size()));
        std::copy(data.begin(), data.end(), bytes.begin() + std::ptrdiff_t(pos + 7));
        pos += 7 + data.size();
    };
    // Two 16-bit battery samples at times 10 and 11, 100 and 99. Read from 9 for 4, they come back
    // as gap, 100, 99, gap.
    entry(diBattery, 10, {0x64, 0, 0x63, 0});
    // Two 32-bit button values at times 3 and 4: 1 and −1.
    entry(diButton, 3, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    // Two frames of 9 channels at 2 bytes each. The byte set is frame 1, channel 4.
    std::vector<std::uint8_t> quality(2 * 9 * 2);
    quality[2 * 9 + 2 * 4] = 5;  // frame 1, channel 4
    entry(diElQuality, 0, quality);
    entry(77, 0, {1, 2, 3});  // unknown stream: framed and skipped
    entry(diResp, 0, {0xFF, 0x7F});

    auto f = Open(bytes);
    EXPECT_EQ(f->GetBatteryChannelBuf(9, 4), (std::vector<std::int32_t>{0x7FFF, 100, 99, 0x7FFF}));
    EXPECT_EQ(f->GetButtonChannelBuf(3, 2), (std::vector<std::int32_t>{1, -1}));
    EXPECT_EQ(f->GetElQualityChannelBuf(4, 0, 2), (std::vector<std::int32_t>{0, 5}));
    EXPECT_EQ(f->GetRespChannelBuf(0, 1), (std::vector<std::int32_t>{0x7FFF}));
    // The extra block of other streams leaves the ECG length at 700.
    EXPECT_EQ(f->EcgLength(), 700);
}

TEST(BsecRecordFile, AdpcmBlocksAreDecodedBeforeTheLeadsAreRebuilt)
{
    // Two stored channels (I, II) of a monopolar record give six leads.
    TContainer c;
    // The head is built by hand, because the writer refuses ADPCM, as the last test checks.
    c.Build<TDataPresence>().Data.Presence[0] = 1;
    auto& info = c.Build<TEcgInfo>().Data;
    info.SampleRate = 250;
    info.ChannelCount = 2;
    info.LeadSystem = 2;
    info.ReconstructionMethod = rmAdpcm;
    c.Build<TClusters>();
    TMemoryByteStream s;
    c.Store(s);
    auto& bytes = s.Bytes();
    bytes.resize(2 * cDataBlockSize, 0);
    std::uint8_t* b = &bytes[cDataBlockSize];
    // The block header uses the same layout the earlier tests read: magic, id, a byte at +2, and
    // the 32-bit block size at +3. One ECG entry at time 40 follows from +9.
    b[0] = 38, b[1] = 33, b[2] = 1;
    PutLeU32(b + 3, cDataBlockSize);
    const std::vector<std::uint8_t> adpcm = {0x00, 0x10, 0, 0, 0x01, 0x00, 5, 0, 0x70, 0x33, 0x9F, 0xC4};
    b[9] = diEcg;
    PutLeU32(b + 10, 40);
    PutLeU16(b + 14, std::uint16_t(adpcm.size()));
    std::copy(adpcm.begin(), adpcm.end(), b + 16);

    auto f = Open(bytes);
    ASSERT_EQ(f->EcgChannelCount(), 6);
    EXPECT_EQ(f->EcgStartTime(), 40);
    // 44 equals the start, 40, plus the four frames checked below.
    EXPECT_EQ(f->EcgLength(), 44);
    const auto ch = DecodeImaAdpcmMultiBlock(adpcm, 2);
    for (int k = 0; k < 4; ++k) {
        const int i = ch[0][std::size_t(k)], ii = ch[1][std::size_t(k)];
        EXPECT_EQ(f->GetEcgChannelBuf(0, 40 + k, 1)[0], i);
        EXPECT_EQ(f->GetEcgChannelBuf(1, 40 + k, 1)[0], ii);
        EXPECT_EQ(f->GetEcgChannelBuf(2, 40 + k, 1)[0], ii - i);
        // The reader's aVR is −(I + II)/2, which is rounded here with lrint rather than truncated.
        EXPECT_EQ(f->GetEcgChannelBuf(3, 40 + k, 1)[0], std::lrint(-(i + ii) / 2.0));
    }
}

namespace {

std::filesystem::path TempFile(const char* name)
{
    // A directory per process id keeps parallel runs from sharing files.
    const auto dir = std::filesystem::temp_directory_path() / ("bsec_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

}  // namespace

TEST(BsecRecordFile, UpdateModeRewritesTheHeadAndStoresARebuiltIndex)
{
    Recording r;
    r.frames = 3000;
    const auto path = TempFile("update.bse");
    {
        std::ofstream out(path, std::ios::binary);
        const auto crashed = Written(r, End::Flushed);
        out.write(reinterpret_cast<const char*>(crashed.data()), std::streamsize(crashed.size()));
    }
    {
        // Update mode rebuilds the missing index on opening. UpdateHeader then writes the new head
        // fields and stores that index, so the file reopens below with an index and no problems.
        TBsecRecordFile f(path, rfmUpdate);
        EXPECT_TRUE(f.IndexRebuilt());
        f.SetFlip(false);
        f.SetConclusion("Норма");
        f.UpdateHeader();
    }
    TBsecRecordFile f(path, rfmRead);
    EXPECT_FALSE(f.IndexRebuilt());
    EXPECT_TRUE(f.Problems().empty());
    EXPECT_FALSE(f.Flip());
    EXPECT_EQ(f.Conclusion(), "Норма");
    EXPECT_EQ(f.RecorderModel(), "Корвета");
    EXPECT_EQ(f.EcgLength(), 3000);
    ExpectSamples(f, 12, 0, 3000);
    EXPECT_EQ(f.GetBeatChannelBuf(0, 3000), BeatsOf(3000));
    // A file opened for reading refuses to rewrite its head.
    EXPECT_THROW(f.UpdateHeader(), EBsecError);
}

TEST(BsecRecordFile, ReaderFollowsAFileThatIsStillBeingWritten)
{
    const auto path = TempFile("growing.bse");
    Recording r;
    TBsecRecordFile writer(path, rfmWrite);
    Configure(writer, r);
    writer.UpdateHeader();
    writer.AddEcgChannelData(LiveChunk(12, 0, 1500), 0, 1500);

    TBsecRecordFile reader(path, rfmRead);
    // The reader sees only whole blocks on disk: of 1500 frames, 2 × 639 = 1278, while the rest is
    // still buffered in the writer.
    EXPECT_EQ(reader.EcgLength(), 639 * 2);
    writer.AddEcgChannelData(LiveChunk(12, 1500, 1500), 1500, 1500);
    // StreamUpdated picks up blocks written since opening. After Close, even the partly filled
    // last block is counted.
    reader.StreamUpdated();
    EXPECT_EQ(reader.EcgLength(), 639 * 4);
    ExpectSamples(reader, 12, 0, 639 * 4);
    writer.Close();
    reader.StreamUpdated();
    EXPECT_EQ(reader.EcgLength(), 3000);
}

TEST(BsecRecordFile, WriterRefusesLayoutsItCannotStore)
{
    TBsecRecordFile f(std::make_unique<TMemoryByteStream>(), rfmWrite);
    EXPECT_THROW(f.SetReconstructionMethod(rmAdpcm), EBsecError);
    f.SetEcgChannelCount(3);
    f.SetEcgLeadSystem(esMonopolar);
    f.SetReconstructionMethod(rmIiiAvDrop);
    // The 3-channel monopolar layout with rmIiiAvDrop is accepted by the setters and refused only
    // when data arrives.
    EXPECT_THROW(f.AddEcgChannelData(LiveChunk(3, 0, 10), 0, 10), EBsecError);
}
