// Tags, the container head and the ADPCM decoder of record files.
#include "recorder/files/Container.h"
#include "recorder/files/DataBlock.h"
#include "recorder/files/ImaAdpcm.h"

#include <gtest/gtest.h>

using namespace kelvor;

namespace {

// Fills every text field of the patient record, some in Cyrillic, so that the round-trip test can
// compare the whole loaded record with operator== against a fresh call.
TPatientInfoRec SamplePatient()
{
    TPatientInfoRec p;
    p.Name = "Иванова Мария Петровна";
    p.BirthDate = {29, 2, 1984};
    p.Gender = 1;
    p.Heigh = 168;
    p.Weigh = 61;
    p.Note = "аллергия на йод";
    p.IdCode = "A-17";
    p.Address = "ул. Садовая, 5";
    p.Phone = "+380 44 000 00 00";
    p.Doctor = "Petrenko";
    p.Organization = "Clinic 3";
    p.OrganizationAddress = "Main st. 1";
    p.OrganizationPhone = "0 800";
    p.Extra = "extra";
    p.Email = "m@example.org";
    p.OrganizationEmail = "c@example.org";
    return p;
}

// A container with every head tag filled, stored, plus the index and the conclusion.
TMemoryByteStream StoredSample()
{
    // Build<T>() returns a tag held by the container, and its Data is filled in place; none of
    // these fields is written until Store runs.
    TContainer c;
    auto& presence = c.Build<TDataPresence>().Data;
    presence.Presence[TDataPresenceRec::dpEcg] = 1;
    presence.Presence[TDataPresenceRec::dpButton] = 1;
    auto& ecg = c.Build<TEcgInfo>().Data;
    ecg.SampleRate = 1000;
    ecg.ChannelCount = 8;
    ecg.UnitsPermVNumerator = 40960000;
    ecg.UnitsPermVDenominator = 10000;
    ecg.ChannelAmplification.fill(1.0f);
    ecg.ChannelCodes[3] = 9;
    ecg.LeadSystem = 2;
    ecg.ReconstructionMethod = 1;
    ecg.CableCode = 24;
    auto& rec = c.Build<TRecorderInfo>().Data;
    rec.Model = "Корвета-12";
    rec.SerialNo = "000123";
    // Only the top bytes are set, so the round trip shows that the high end of the 64-bit field
    // survives.
    rec.FirmwareVerion = 0x0102000000000000LL;
    auto& ext = c.Build<TExtendedInfo>().Data;
    ext.RecordDate = {5, 3, 2009};
    ext.RecordTime = {14, 7, 33, 250};
    // The leading and trailing spaces are there on purpose: the test expects them trimmed after
    // loading.
    ext.Comment = "  после нагрузки  ";
    ext.RecordId = 0x1234567890ULL;
    ext.StopStatus = 2;
    ext.SpecifiedDuration = 86400;
    ext.RecordPriority = 3;
    ext.SenderAddress = "ward 4";
    ext.Location = {2.5f, 50.45, 30.52};
    ext.StartCode = 7;
    ext.Flip = 0xFFFF;
    c.Build<TPatientInfo>().Data = SamplePatient();
    // 0x1'0000'2800 is 2^32 + 10240, so the low 32 bits alone would read back as 10240.
    c.Build<TClusters>().ClusterLength = 0x1'0000'2800ULL;  // needs both halves

    TMemoryByteStream s;
    // Store is called before the cueing and conclusion tags are built, so those two reach the
    // stream only through StoreAdditional below.
    c.Store(s);
    auto& cueing = c.Build<TCueingData>();
    TCues cues;
    cues.DataType = diEcg;
    // Stored points take 16 bytes each: the test reads the second point at FirstCuePos + 16 and
    // finds 639 at offset 0 and 20489 at offset 8.
    cues.Points = {{0, 639, 10249, diEcg, 0}, {639, 639, 20489, diEcg, 0}};
    cueing.Cues.push_back(cues);
    c.Build<TAdditionalInfo>().Text = "Ритм синусовый 😀";
    // The loaded cueing tag then reports its position as exactly 3 * cDataBlockSize, which shows
    // that StoreAdditional writes at the stream's current end.
    s.Bytes().resize(3 * cDataBlockSize);  // the index follows the data
    c.StoreAdditional(s);
    return s;
}

}  // namespace

TEST(RecordContainer, HeadTagsIndexAndConclusionRoundTrip)
{
    TMemoryByteStream s = StoredSample();
    const auto& b = s.Bytes();
    // The file header is 4 + 1 + 2 + 8 = 15 bytes, so the first tag starts at offset 15, the value
    // stored at offset 7.
    ASSERT_EQ(std::string(b.begin(), b.begin() + 4), "BSEC");
    EXPECT_EQ(b[4], 15);
    EXPECT_EQ(LeU16(&b[5]), 1);
    EXPECT_EQ(LeU32(&b[7]), 15u);
    EXPECT_EQ(b[15], cTagMagic);
    // A tag header is 7 bytes: the magic, the id, the version at +2 and a 4-byte size at +3 that
    // counts the header too.
    EXPECT_EQ(b[16], tiMetaSeek);

    TContainer c;
    c.Load(s);
    EXPECT_TRUE(c.HeadLoaded());
    // A head that this code stored itself must load with no warnings at all.
    EXPECT_TRUE(c.LoadWarnings().empty());
    EXPECT_EQ(c.Find<TDataPresence>()->Data.Presence[TDataPresenceRec::dpButton], 1);
    const auto& ecg = c.Find<TEcgInfo>()->Data;
    EXPECT_EQ(ecg.SampleRate, 1000);
    EXPECT_EQ(ecg.ChannelCount, 8);
    EXPECT_EQ(ecg.UnitsPermVNumerator, 40960000u);
    EXPECT_EQ(ecg.ChannelAmplification[19], 1.0f);
    EXPECT_EQ(ecg.ChannelCodes[3], 9);
    EXPECT_EQ(ecg.ReconstructionMethod, 1);
    EXPECT_EQ(ecg.CableCode, 24);
    const auto& rec = c.Find<TRecorderInfo>()->Data;
    EXPECT_EQ(rec.Model, "Корвета-12");
    EXPECT_EQ(rec.FirmwareVerion, 0x0102000000000000LL);
    const auto& ext = c.Find<TExtendedInfo>()->Data;
    EXPECT_EQ(ext.RecordDate, (TDateRec{5, 3, 2009}));
    EXPECT_EQ(ext.RecordTime, (TTimeRec{14, 7, 33, 250}));
    EXPECT_EQ(ext.Comment, "после нагрузки");  // trimmed
    EXPECT_EQ(ext.RecordId, 0x1234567890ULL);
    EXPECT_EQ(ext.SpecifiedDuration, 86400);
    EXPECT_EQ(ext.SenderAddress, "ward 4");
    EXPECT_EQ(ext.Location, (TLocationRec{2.5f, 50.45, 30.52}));
    EXPECT_EQ(ext.StartCode, 7);
    EXPECT_EQ(ext.Flip, 0xFFFF);
    EXPECT_EQ(c.Find<TPatientInfo>()->Data, SamplePatient());
    EXPECT_EQ(c.Find<TClusters>()->ClusterLength, 0x1'0000'2800ULL);
    EXPECT_EQ(c.Find<TAdditionalInfo>()->Text, "Ритм синусовый 😀");

    const TCues* cues = c.Find<TCueingData>()->Find(diEcg);
    ASSERT_NE(cues, nullptr);
    EXPECT_EQ(cues->CuesCount, 2u);
    EXPECT_EQ(c.Find<TCueingData>()->Position(), 3 * cDataBlockSize);
    std::uint8_t second[16];
    // Skips the first 16-byte point to check the fields of the second.
    s.ReadExact(cues->FirstCuePos + 16, second, 16, "cue");
    EXPECT_EQ(LeU32(second), 639u);
    EXPECT_EQ(LeU32(second + 8), 20489u);
}

TEST(RecordContainer, TextsAreCutToTheirFieldWithoutSplittingACharacter)
{
    TExtendedInfoRec ext;
    // The emoji needs a UTF-16 surrogate pair, but the field has room for only one more unit, so
    // the whole character is dropped rather than half of it.
    ext.Comment = std::string(255, 'x') + "😀";  // the pair would need units 256 and 257
    ext.SenderAddress = std::string(400, 'y');
    TLeWriter w;
    ext.Write(w);
    // Write always emits the fixed record size, however long or short the texts are.
    ASSERT_EQ(w.Out().size(), TExtendedInfoRec::cSize);
    TLeReader r(w.Out());
    TExtendedInfoRec back;
    back.Read(r);
    EXPECT_EQ(back.Comment, std::string(255, 'x'));
    EXPECT_EQ(back.SenderAddress, std::string(160, 'y'));
}

TEST(RecordContainer, RecordSizesMatchTheLayout)
{
    const auto size = [](const auto& rec) {
        TLeWriter w;
        rec.Write(w);
        return w.Out().size();
    };
    // Default records are written at these fixed sizes, and HandMadeHead depends on the 115 bytes
    // of the ECG info.
    EXPECT_EQ(size(TDataPresenceRec{}), 10u);
    EXPECT_EQ(size(TEcgInfoRec{}), 115u);
    EXPECT_EQ(size(TRecorderInfoRec{}), 172u);
    EXPECT_EQ(size(TExtendedInfoRec{}), 878u);
    EXPECT_EQ(size(TPatientInfoRec{}), 3653u);
}

namespace {

// header, meta-seek listing an ECG info tag and the clusters tag, the ECG info
// tag with `ecgSize` in its header and `ecgBytes` of payload, then the clusters tag.
std::vector<std::uint8_t> HandMadeHead(std::uint32_t ecgSize, std::size_t ecgBytes)
{
    TLeWriter w;
    for (char ch : std::string("BSEC"))
        w.U8(std::uint8_t(ch));
    w.U8(15);
    w.U16(1);
    w.U64(15);
    // 41 = 15 (file header) + 7 (meta-seek tag header) + 1 (count byte) + 18 (two entries, each a
    // 1-byte id and an 8-byte position).
    const std::uint64_t ecgPos = 15 + 7 + 1 + 18;
    WriteTagHeader(w, tiMetaSeek, 7 + 1 + 18);
    w.U8(2);
    w.U8(tiEcgInfo);
    w.I64(std::int64_t(ecgPos));
    w.U8(tiClusters);
    // The clusters tag is placed after the ECG tag's real bytes, whatever size the ECG tag's
    // header claims.
    w.I64(std::int64_t(ecgPos + 7 + ecgBytes));
    WriteTagHeader(w, tiEcgInfo, ecgSize);
    TEcgInfoRec info;
    info.SampleRate = 500;
    info.CableCode = 4;
    info.Write(w);
    // Drops the record just written and re-extends to ecgBytes; when ecgBytes is below cSize this
    // cuts the record, and when it is above it pads with 0xEE.
    w.Out().resize(w.Out().size() - TEcgInfoRec::cSize + ecgBytes, 0xEE);  // more than the record: junk
    // 11 = 7-byte tag header + the 4-byte value.
    WriteTagHeader(w, tiClusters, 11);
    w.U32(0);
    return w.Out();
}

}  // namespace

TEST(RecordContainer, LongerTagIsReadUpToItsRecordShorterOneIsDropped)
{
    // The header says 162 bytes, which is the 115-byte record plus 40 junk bytes; only the record
    // is decoded and the head still counts as loaded.
    TMemoryByteStream longer(HandMadeHead(7 + 115 + 40, 115 + 40));
    TContainer c;
    c.Load(longer);
    ASSERT_NE(c.Find<TEcgInfo>(), nullptr);
    EXPECT_EQ(c.Find<TEcgInfo>()->Data.SampleRate, 500);
    EXPECT_EQ(c.Find<TEcgInfo>()->Data.CableCode, 4);
    EXPECT_TRUE(c.HeadLoaded());

    // The header says a 100-byte payload, below the record's 115, so the tag is dropped with a
    // warning that names the stream and the tag id.
    TMemoryByteStream shorter(HandMadeHead(7 + 100, 115), "short.bse");
    // Reloading into the same container leaves no ECG tag from the first load.
    c.Load(shorter);
    EXPECT_EQ(c.Find<TEcgInfo>(), nullptr);
    ASSERT_EQ(c.LoadWarnings().size(), 1u);
    EXPECT_NE(c.LoadWarnings()[0].find("short.bse: tag 5"), std::string::npos) << c.LoadWarnings()[0];
    EXPECT_NE(c.LoadWarnings()[0].find("smaller than its record"), std::string::npos);
}

TEST(RecordContainer, BrokenHeadsNameTheFileAndTheFault)
{
    struct Case {
        const char* name;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
        std::size_t cutTo;  // 0: not cut
        const char* message;
    };
    // Offsets follow HandMadeHead: 15 is the meta-seek magic, 17 its version, 18 its size, and 22
    // (15 + 7) its entry count; a cut to 30 leaves 15 bytes after offset 15, below the declared
    // 26.
    const std::vector<Case> cases = {
        {"signature", 0, {'B', 'S', 'E', 'X'}, 0, "File Sign Corrupted"},
        {"meta-seek magic", 15, {12}, 0, "HeaderRec.Magic <> cTagMagic 12!=38"},
        {"meta-seek version", 17, {2}, 0, "Current version not support"},
        {"meta-seek count", 22, {200}, 0, "lists 200 entries"},
        {"meta-seek size below header", 18, {3, 0, 0, 0}, 0, "less than its header"},
        {"meta-seek size past the end", 18, {0xFF, 0xFF, 0, 0}, 0, "bytes are left"},
        {"cut inside the file header", 0, {}, 9, "file header at offset 0 is cut short"},
        {"cut inside the meta-seek", 0, {}, 30, "has size 26 but only 15 bytes are left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = HandMadeHead(7 + 115, 115);
        // Each case patches bytes into an otherwise valid head, or cuts it, so that only one fault
        // is present.
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + std::ptrdiff_t(c.offset));
        if (c.cutTo)
            bytes.resize(c.cutTo);
        TMemoryByteStream s(bytes, "rec.bse");
        TContainer container;
        try {
            container.Load(s);
            ADD_FAILURE() << "loaded";
        } catch (const EBsecError& e) {
            // Every error message must begin with the stream's name followed by ": ".
            EXPECT_EQ(std::string(e.what()).rfind("rec.bse: ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(RecordContainer, TagFactoryKnowsEveryTagAndNothingElse)
{
    // Each listed id must yield a tag that reports the same id, and the ids in the second list
    // must yield null.
    for (std::uint8_t id : {2, 4, 5, 6, 7, 8, 32, 33, 37, 38, 48}) {
        auto tag = TTagFactory::Create(id);
        ASSERT_NE(tag, nullptr) << int(id);
        EXPECT_EQ(tag->TagId(), id);
    }
    for (std::uint8_t id : {0, 1, 3, 9, 34, 49, 255})
        EXPECT_EQ(TTagFactory::Create(id), nullptr) << int(id);
}

// Expected samples worked out by hand from the IMA rule.
TEST(ImaAdpcm, DecodesHandComputedNibbles)
{
    // predictor 16, index 0; nibbles 7,0,9,15:
    //  7: step 7  -> 0+1+3+7 = 11 -> 27, index 8
    //  0: step 16 -> 2          -> 29, index 7
    //  9: step 14 -> -(1+3)     -> 25, index 6
    // 15: step 13 -> -(1+3+6+13)-> 2,  index 14
    EXPECT_EQ(DecodeImaAdpcmBlock(std::vector<std::uint8_t>{0x00, 0x10, 0, 0, 0x70, 0x9F}),
              (std::vector<std::int16_t>{27, 29, 25, 2}));
    // 32752 + 61436 is clamped to 32767; index 88 + 8 stays 88, so 15 gives 32767 - 61436.
    EXPECT_EQ(DecodeImaAdpcmBlock(std::vector<std::uint8_t>{0x7F, 0xF0, 88, 0, 0x7F}),
              (std::vector<std::int16_t>{32767, -28669}));
    // An index past 88 on entry counts as 0 (step 7); predictor 0xFFF6 is -10, high byte first.
    // 1: +1 -> -9, index stays 0; 0: step 7 -> +0 -> -9.
    EXPECT_EQ(DecodeImaAdpcmBlock(std::vector<std::uint8_t>{0xFF, 0xF6, 200, 0, 0x10}),
              (std::vector<std::int16_t>{-9, -9}));
    // A block of only the 4-byte header (predictor high byte first, index, one more byte) holds no
    // nibbles, so it decodes to no samples.
    EXPECT_TRUE(DecodeImaAdpcmBlock(std::vector<std::uint8_t>{1, 2, 3, 4}).empty());
}

TEST(ImaAdpcm, MultichannelBlockInterleavesDataBytesByChannel)
{
    // Two channels: headers at 0-3 and 4-7, then data bytes c + j*2 for j >= 4.
    const std::vector<std::uint8_t> multi = {0x00, 0x10, 0, 0, 0x01, 0x00, 5, 0, 0x70, 0x33, 0x9F, 0xC4, 0xAA};
    // After the two 4-byte headers the data bytes alternate: 0x70 and 0x9F go to channel 0, 0x33
    // and 0xC4 go to channel 1, and 0xAA is left over.
    const auto channels = DecodeImaAdpcmMultiBlock(multi, 2);
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0], DecodeImaAdpcmBlock(std::vector<std::uint8_t>{0x00, 0x10, 0, 0, 0x70, 0x9F}));
    EXPECT_EQ(channels[1], DecodeImaAdpcmBlock(std::vector<std::uint8_t>{0x01, 0x00, 5, 0, 0x33, 0xC4}));
    EXPECT_EQ(channels[0].size(), 4u);  // the odd byte at the end belongs to no whole frame
}
