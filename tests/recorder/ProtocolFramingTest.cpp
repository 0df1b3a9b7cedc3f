// Framing, CRC and record layouts of the recorder protocol, checked against the wire
// layout and an independent bytewise CRC.
#include "recorder/protocol/Bytes.h"
#include "recorder/protocol/CircularStream.h"
#include "recorder/protocol/Crc.h"
#include "recorder/protocol/Packet.h"
#include "recorder/protocol/Records.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace kelvor;

namespace {

// CRC-32/MPEG-2 fed byte by byte, most significant bit first: the same register
// arithmetic as the recorder's, which feeds little-endian words instead.
std::uint32_t Mpeg2Crc(const Bytes& data) {
    // The register starts at all ones and is returned with no final XOR and no bit reflection.
    // Those are the CRC-32/MPEG-2 parameters that this reference is checked against below.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : data) {
        // Each byte enters at the top of the register, so its most significant bit is shifted out
        // first.
        crc ^= std::uint32_t(b) << 24;
        // Eight shift steps are done per byte. When the bit shifted out of the top is set, the
        // polynomial 0x04C11DB7 is XORed in after the shift.
        for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// A little-endian word fed MSB first is its bytes in reverse order; the tail is a word
// with zero high bytes.
Bytes WordOrder(Bytes data) {
    while (data.size() % 4) data.push_back(0);
    // The data is padded with zeros to whole words, then each four-byte group is reversed in
    // place. For example, 01 02 03 04 05 becomes 04 03 02 01 00 00 00 05, so the tail byte ends up
    // last.
    for (std::size_t i = 0; i < data.size(); i += 4) std::reverse(data.begin() + std::ptrdiff_t(i), data.begin() + std::ptrdiff_t(i + 4));
    return data;
}

// Each character of the view is copied as one byte.
Bytes Ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// The nine ASCII digits must give the standard check value. This verifies the reference before it
// serves as the oracle for CalcCrc.
TEST(RecorderCrc, ReferenceImplementationMatchesItsPublishedCheckValue) {
    EXPECT_EQ(Mpeg2Crc(Ascii("123456789")), 0x0376E6E7u);
}

// CalcCrc is compared with the bytewise reference applied to the word-ordered copy. This ties the
// recorder's wordwise arithmetic to the bytewise one for every prefix of `all`.
TEST(RecorderCrc, WordwiseCrcEqualsBytewiseCrcOfWordOrderedBytes) {
    // Lengths 0..9 cover whole words and every tail length.
    const Bytes all = Ascii("\x10\x01\x0E\x00\x07\x2A\x50\x1A\x69\xFF");
    for (std::size_t n = 0; n <= all.size(); ++n) {
        const Bytes part(all.begin(), all.begin() + std::ptrdiff_t(n));
        // The streamed message names the failing prefix length.
        EXPECT_EQ(CalcCrc(part), Mpeg2Crc(WordOrder(part))) << "length " << n;
    }
}

TEST(RecorderCrc, TailIsTakenWithZeroHighBytes) {
    // "abcde" and "abcde\0\0\0" are the same two words.
    EXPECT_EQ(CalcCrc(Ascii("abcde")), CalcCrc(Bytes{'a', 'b', 'c', 'd', 'e', 0, 0, 0}));
    // Moving 'e' from byte 4 to byte 5 changes the second little-endian word from 0x00000065 to
    // 0x00006500. The CRC must differ, which shows the tail is zero-padded in place and not
    // shifted.
    EXPECT_NE(CalcCrc(Ascii("abcde")), CalcCrc(Bytes{'a', 'b', 'c', 'd', 0, 'e', 0, 0}));
}

TEST(RecorderPacket, GetRecInfoRequestIsFourteenBytes) {
    // FramePacket's result tests false when framing is refused, so it is checked before it is
    // dereferenced.
    const auto p = FramePacket(CommandPayload(cCommandGetRecInfo));
    ASSERT_TRUE(p);
    // The 14 bytes are ten bytes of header and payload followed by a four-byte CRC, as the split
    // at offset 10 below shows.
    ASSERT_EQ(p->size(), 14u);
    const Bytes head(p->begin(), p->begin() + 10);
    EXPECT_EQ(head, (Bytes{0x10, 0x01, 0x0E, 0x00, 0x07, 0x2A, 0x50, 0x1A, 0x69, 0x00}));
    // The CRC covers exactly the first ten bytes, taken as little-endian words.
    const std::uint32_t crc = Mpeg2Crc(WordOrder(head));
    // The CRC is appended least significant byte first.
    EXPECT_EQ(Bytes(p->begin() + 10, p->end()),
              (Bytes{std::uint8_t(crc), std::uint8_t(crc >> 8), std::uint8_t(crc >> 16), std::uint8_t(crc >> 24)}));
}

// With 11 bytes of framing, a 65524-byte payload gives a total of 65535, which is accepted. One
// more byte would make the total 65536, and framing is refused.
TEST(RecorderPacket, TotalAboveSixteenBitsIsRefused) {
    EXPECT_TRUE(FramePacket(Bytes(65535 - 11, 0)));
    EXPECT_FALSE(FramePacket(Bytes(65535 - 10, 0)));
}

TEST(RecorderPacket, ScannerResynchronisesAndDropsBadCrc) {
    TPacketScanner s;
    // The scanner must skip these leading bytes before it finds the first frame.
    Bytes stream{0x01, 0x02, 0x03};                      // noise
    auto good = *FramePacket(Bytes{0xA6, 1, 2, 3, 4});
    auto bad = *FramePacket(Bytes{0xA6, 9, 9});
    // Flipping one byte inside the frame breaks its CRC, so the scanner must count the frame and
    // discard it.
    bad[8] ^= 0xFF;
    stream.insert(stream.end(), bad.begin(), bad.end());
    stream.insert(stream.end(), good.begin(), good.end());
    // Fed in two halves to cross a packet boundary.
    s.Feed(ByteSpan(stream).first(10));
    // Next yields nothing until a whole frame with a matching CRC has been buffered.
    EXPECT_FALSE(s.Next());
    s.Feed(ByteSpan(stream).subspan(10));
    // Only the good frame comes out, as its bare payload without framing or CRC.
    const auto p = s.Next();
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (Bytes{0xA6, 1, 2, 3, 4}));
    // The corrupted frame is counted once and never returned.
    EXPECT_EQ(s.crcErrors(), 1u);
    // After the one good frame, nothing is left to return.
    EXPECT_FALSE(s.Next());
}

TEST(RecorderRecords, RecordsRoundTripWithTheirWireSizes) {
    TRecInfoRec info;
    info.rName = "KELVOR-12";
    info.rModel = 60040;
    info.rSerial = 0x01020304;
    // The date is given as day, month, year, matching the field order that the file-entry test
    // writes by hand.
    info.rManufDate = {15, 6, 2021};
    info.rManufacturer = 7;
    Bytes b;
    info.Write(b);
    // Write always produces exactly cSize bytes, whatever the field values.
    EXPECT_EQ(b.size(), TRecInfoRec::cSize);
    EXPECT_EQ(b[32], 0x88);  // 60040 = 0xEA88, little-endian after the 32-byte name
    EXPECT_EQ(b[33], 0xEA);
    const auto back = TRecInfoRec::Read(b);
    EXPECT_EQ(back.rName, "KELVOR-12");
    EXPECT_EQ(back.rModel, 60040);
    EXPECT_EQ(back.rSerial, 0x01020304u);
    EXPECT_EQ(back.rManufDate.year, 2021);
    EXPECT_EQ(back.rManufacturer, 7);

    struct Sized {
        std::size_t written, expected;
    };
    // The generic lambda writes a default-constructed record and returns its byte count, so each
    // type's wire size is checked without filling any field.
    auto size = [](auto rec) {
        Bytes out;
        rec.Write(out);
        return out.size();
    };
    for (auto s : {Sized{size(TConfigurationRec{}), 14}, Sized{size(THolterParamsRec{}), 12},
                   Sized{size(TRecordingState{}), 12}, Sized{size(TIdentificationData{}), 52},
                   Sized{size(TBatteryRec{}), 4}, Sized{size(TFileSystemInfoRec{}), 20}, Sized{size(TFileInfo{}), 43}})
        EXPECT_EQ(s.written, s.expected);
}

TEST(RecorderRecords, ShortReplyFillsWhatItReachesAndLongOneIsCut) {
    THolterParamsRec h;
    h.rMeasFreq = 500;
    h.rCableType = 5;
    h.rFilterCode = 0x0A03;
    h.rInvDuration = 86400;
    h.rElectrodeControlEnable = 1;
    Bytes b;
    h.Write(b);
    // Three bytes hold the two-byte rMeasFreq (500 needs two bytes) and the one-byte rCableType.
    // rFilterCode starts beyond them, so it keeps its default of zero.
    const auto shortRec = THolterParamsRec::Read(ByteSpan(b).first(3));
    EXPECT_EQ(shortRec.rMeasFreq, 500);
    EXPECT_EQ(shortRec.rCableType, 5);
    EXPECT_EQ(shortRec.rFilterCode, 0u);
    b.insert(b.end(), 40, 0xEE);  // a longer record from a newer recorder
    // Read takes only the record's own 12 bytes, so the trailing 0xEE bytes do not disturb the
    // last fields.
    const auto longRec = THolterParamsRec::Read(b);
    EXPECT_EQ(longRec.rInvDuration, 86400u);
    EXPECT_EQ(longRec.rElectrodeControlEnable, 1);
}

TEST(RecorderRecords, FileEntryWithInvalidDateHasNoTime) {
    Bytes b;
    ByteWriter w(b);
    // The name sits in a 32-byte field padded with spaces. Read trims the trailing spaces, as the
    // check below shows.
    w.text("HOLTER.BSE   ", 32);
    w.u32(3000);
    w.u8(31);
    w.u8(2);
    w.u16(2024);  // 31 February
    // The fields add up to 32 + 4 + 1 + 1 + 2 + 3 = 43 bytes, the TFileInfo size listed above.
    w.zeros(3);
    const auto f = TFileInfo::Read(b);
    EXPECT_EQ(f.rName, "HOLTER.BSE");
    EXPECT_EQ(f.rFileSize, 3000);
    // An impossible date gives an invalid time rather than a clamped or rolled-over one.
    EXPECT_FALSE(f.rFileTime.isValid());
}

TEST(RecorderRecords, PatientBlockIsUtf16BigEndianWithCounts) {
    TPatientInfoRec p;
    p.Birthdate = QDate(1970, 5, 17);
    p.Gender = false;
    p.Height = 168;
    p.Weight = 64;
    p.Name = QString::fromUtf8("Ян");
    p.Email = QStringLiteral("a@b");
    // A leading type byte is written first, so Read is given the bytes after it via subspan(1).
    Bytes b{cTypePatientInfo};
    p.Write(b);
    // There are five UTF-16 units at two bytes each: two for the name and three for the e-mail.
    // The remaining 24 bytes are the type byte, the fixed fields and the counts.
    EXPECT_EQ(b.size(), 24u + 2 * 5);
    // After the date, gender 1 (female), height, weight: Name's count, then 'Я' = U+042F high byte first.
    EXPECT_EQ(b[5], 1);
    // The count is little-endian (2, 0), while each character is big-endian (0x04, 0x2F).
    EXPECT_EQ(Bytes(b.begin() + 10, b.begin() + 14), (Bytes{2, 0, 0x04, 0x2F}));
    // The whole record is compared through operator==, so every field must survive the round trip.
    EXPECT_EQ(TPatientInfoRec::Read(ByteSpan(b).subspan(1)), p);
}

TEST(RecorderRecords, PatientWithoutBirthDateAndWithOverlongCount) {
    Bytes b(9, 0);      // date 0.0.0, male, no height or weight
    b.push_back(0xFF);  // Name claims 0xFF05 characters, only one is there
    b.push_back(0x05);
    // The 0x00 high byte and 'Z' form one big-endian unit, the only character actually present.
    b.push_back(0x00);
    b.push_back('Z');
    const auto p = TPatientInfoRec::Read(b);
    // A zero date reads as 1 January 1900 rather than an invalid date.
    EXPECT_EQ(p.Birthdate, QDate(1900, 1, 1));
    // A gender byte of 0 reads as true, the inverse of writing false as 1.
    EXPECT_TRUE(p.Gender);
    // Reading stops at the end of the data and keeps the one character present instead of failing
    // on the overlong count.
    EXPECT_EQ(p.Name, QStringLiteral("Z"));
    // Fields past the end of the data stay empty.
    EXPECT_TRUE(p.Email.isEmpty());
}

TEST(RecorderRecords, FilterCodeBitsMapToSwitches) {
    struct Case {
        std::uint32_t bit;
        TFilterModule f;
    };
    const Case cases[] = {{0x001, ftLF},    {0x002, ftAC50},   {0x004, ftAC60},  {0x008, ftADS},
                          {0x010, ftF25},   {0x020, ftF35},    {0x040, ftHF005}, {0x080, ftHF001},
                          {0x100, ftHF0005}, {0x200, ftHF01},  {0x400, ftFinger}, {0x800, ftFQRS}};
    for (const auto& c : cases) {
        // Each bit maps to exactly one switch, and the switch maps back to the same bit.
        EXPECT_EQ(FilterCodeToSet(c.bit), FilterBit(c.f)) << c.bit;
        EXPECT_EQ(FilterSetToCode(FilterBit(c.f)), c.bit) << c.bit;
    }
    // Bits 12 to 15 have no switch and are dropped.
    EXPECT_EQ(FilterCodeToSet(0xF000), 0);  // bits without a switch
}

TEST(RecorderModule, SetConfigurationLayout) {
    struct Case {
        int rate;
        TFiltersModule filters;
        bool electrodes;
        std::uint8_t rateCode, highPass, mains, finger, extra;
    };
    const Case cases[] = {
        {250, 0, false, 2, 0, 2, 1, 0},
        {250, FilterBit(ftLF), false, 0, 0, 2, 1, 0},
        {500, 0, true, 3, 0, 2, 1, 0},
        {500, FilterBit(ftLF), false, 1, 0, 2, 1, 0},
        {1000, FilterBit(ftLF), false, 4, 0, 2, 1, 0},
        {333, 0, false, 2, 0, 2, 1, 0},
        {250, TFiltersModule(FilterBit(ftHF0005) | FilterBit(ftHF001) | FilterBit(ftADS)), false, 2, 0x82, 2, 1, 0},
        {250, TFiltersModule(FilterBit(ftHF001) | FilterBit(ftHF01)), false, 2, 1, 2, 1, 0},
        {250, FilterBit(ftHF01), false, 2, 3, 2, 1, 0},
        {250, TFiltersModule(FilterBit(ftAC50) | FilterBit(ftAC60)), false, 2, 0, 0, 1, 0},
        {250, FilterBit(ftAC60), false, 2, 0, 1, 1, 0},
        {250, TFiltersModule(FilterBit(ftFinger) | FilterBit(ftF25) | FilterBit(ftF35) | FilterBit(ftFQRS)), false, 2, 0, 2, 0, 0x70},
    };
    for (const auto& c : cases) {
        TEcgSetup s;
        s.MeasFreq = c.rate;
        s.Filters = c.filters;
        s.ElectrodeControl = c.electrodes;
        // The gain code appears as the second byte of every channel pair checked below.
        s.GainCode = 3;
        const auto r = BuildSetConfiguration(s);
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " filters " << c.filters);
        EXPECT_EQ(r[0], 1);
        EXPECT_EQ(r[1], 7);
        // Electrode control sets bytes 2 and 3 to 4 and 3; without it, both are zero.
        EXPECT_EQ(r[2], c.electrodes ? 4 : 0);
        EXPECT_EQ(r[3], c.electrodes ? 3 : 0);
        for (int ch = 0; ch < 8; ++ch) {
            // Eight channels take two bytes each at offsets 4 to 19: a zero, then the gain code.
            EXPECT_EQ(r[4 + 2 * ch], 0);
            EXPECT_EQ(r[5 + 2 * ch], 3);
        }
        // The rate code depends on the rate and on ftLF. An unlisted rate such as 333 gets the
        // same code as 250 without ftLF.
        EXPECT_EQ(r[20], c.rateCode);
        // Bytes 21 to 37 are zero in every case.
        for (int i = 21; i <= 37; ++i) EXPECT_EQ(r[i], 0) << i;
        EXPECT_EQ(r[38], 10);
        EXPECT_EQ(r[39], 2);
        EXPECT_EQ(r[40], c.highPass);
        EXPECT_EQ(r[41], c.mains);
        EXPECT_EQ(r[42], c.finger);
        EXPECT_EQ(r[43], c.extra);
        // The 44-byte body is followed by its CRC at offset 44, read back as a little-endian u32.
        const std::uint32_t crc = Mpeg2Crc(WordOrder(Bytes(r.begin(), r.begin() + 44)));
        EXPECT_EQ(ByteReader(ByteSpan(r).subspan(44)).u32(), crc);
    }
}

TEST(RecorderModule, ControlAndDataRequestRecords) {
    const auto start = BuildAcquireCtr(true), stop = BuildAcquireCtr(false);
    // Start and stop differ only in the second byte, 1 against 0.
    EXPECT_EQ(Bytes(start.begin(), start.begin() + 4), (Bytes{2, 1, 0, 0}));
    EXPECT_EQ(Bytes(stop.begin(), stop.begin() + 4), (Bytes{2, 0, 0, 0}));
    const auto rq = BuildEcgDataRequest(0x01020304);
    // The sample index follows the first byte little-endian: 0x01020304 becomes 04 03 02 01, then
    // three zero bytes.
    EXPECT_EQ(Bytes(rq.begin(), rq.begin() + 8), (Bytes{3, 4, 3, 2, 1, 0, 0, 0}));
    // The CRC of the first eight bytes follows at offset 8.
    EXPECT_EQ(ByteReader(ByteSpan(rq).subspan(8)).u32(), Mpeg2Crc(WordOrder(Bytes(rq.begin(), rq.begin() + 8))));
    const Bytes payload = ModuleCommandPayload(cModuleReplyLenData, rq);
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 7), (Bytes{0xB1, 0x02, 0x03, 0x5C, 0x09, 0xE8, 0x03}));
    // The payload is seven header bytes plus the whole 12-byte request, which is eight bytes and
    // its CRC.
    EXPECT_EQ(payload.size(), 7u + 12u);
}

TEST(RecorderModule, EcgDataReplyFieldsAndCutToRecord) {
    // Bytes 1 to 4 hold StartSample little-endian (0x2710 = 10000), and 0x48 = 72 is the heart
    // rate. The offsets and counts follow.
    Bytes rec{0x8A, 0x10, 0x27, 0, 0, 0x03, 0x00, 0x48, 0x00, 22, 1, 24, 0, 24, 0x02, 0x00, 18, 2};
    rec.insert(rec.end(), 3000, 0xAB);  // longer than any record
    // The CRC is passed in separately and is not parsed from the bytes.
    const auto r = TEcgDataCmdRsp::Read(rec, 0x12345678);
    EXPECT_EQ(r.T, 0x8A);
    EXPECT_EQ(r.StartSample, 10000u);
    EXPECT_EQ(r.Leads, 3);
    EXPECT_EQ(r.HeartRate, 72);
    EXPECT_EQ(r.HR_Events_Offset, 22);
    EXPECT_EQ(r.ECG_Data_Offset, 24);
    EXPECT_EQ(r.ECG_Data_Cnt, 2);
    EXPECT_EQ(r.Base_Cnt, 2);
    // Data starts right after the 18-byte header, so position 18 is the first filler byte.
    EXPECT_EQ(r.ByteAt(18), 0xAB);
    EXPECT_EQ(r.ByteAt(2391), 0xAB);
    // Read keeps the record only up to position 2391. ByteAt beyond that returns 0 instead of
    // reading the surplus filler.
    EXPECT_EQ(r.ByteAt(2392), 0);  // beyond Data
    EXPECT_EQ(r.crc, 0x12345678u);
}

TEST(RecorderRing, KeepsNewestBytesAndRefusesOverwrittenPositions) {
    // The ring has a capacity of 8 bytes.
    TcvCircularStreamEx ring(8);
    const Bytes a{1, 2, 3, 4, 5, 6};
    ring.Write(a.data(), a.size());
    ring.Write(a.data(), a.size());  // wraps: holds positions 4..11
    std::uint8_t out[4];
    // Read takes an absolute stream position. Positions 8 to 11 hold bytes 3 to 6 of the second
    // write, which covered positions 6 to 11.
    ring.Read(8, out, 4);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{3, 4, 5, 6}));
    // Oldest is the total written (12) minus the capacity (8).
    EXPECT_EQ(ring.Oldest(), 4u);
    try {
        // Position 3 was overwritten when the ring wrapped, so reading it must throw.
        ring.Read(3, out, 1);
        ADD_FAILURE() << "read of an overwritten byte";
    } catch (const std::runtime_error& e) {
        // The exact exception text is part of the check.
        EXPECT_STREQ(e.what(), "TCircularStream Error (fSize - fPosition) > fCapacity");
    }
    const Bytes big(9, 0);
    // A write larger than the whole capacity throws rather than keeping only its newest bytes.
    EXPECT_THROW(ring.Write(big.data(), big.size()), std::runtime_error);
}
