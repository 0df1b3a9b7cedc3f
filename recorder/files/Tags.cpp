/*
 * Reads and writes the tags of a record file: a header of magic, id, version and 32-bit size, then
 * a payload specific to the tag type. TTag::ReadExternal checks the header against the bounds of
 * its area and hands the payload to the subclass's ReadPayload. Serialize first writes the payload
 * into a scratch writer, so its length is known before the header is written. Fixed records go
 * field by field through TLeReader and TLeWriter, and each Read must take fields in the same order
 * and widths as its Write. TTagFactory maps a tag id to an empty tag object for ReadExternal to
 * fill.
 */
#include "recorder/files/Tags.h"

#include "recorder/files/DataBlock.h"
#include "recorder/files/FixedText.h"

#include <algorithm>

namespace kelvor {
namespace {

std::string At(std::uint64_t pos) { return " at offset " + std::to_string(pos); }

TDateRec ReadDate(TLeReader& r)
{
    TDateRec d;
    d.Day = r.U8();
    d.Month = r.U8();
    d.Year = r.U16();
    return d;
}
void WriteDate(TLeWriter& w, const TDateRec& d)
{
    w.U8(d.Day);
    w.U8(d.Month);
    w.U16(d.Year);
}
std::string Utf16Field(TLeReader& r, std::size_t width) { return ReadUtf16BeText(r.Bytes(width)); }

}  // namespace

bool IsValidDate(const TDateRec& d)
{
    // February allows 29 in this table; the leap test rejects it in other years.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.Month < 1 || d.Month > 12 || d.Day < 1 || d.Year < 1)
        return false;
    // Gregorian rule: 2000 is a leap year and 1900 is not, so 29 February 1900 is invalid.
    const bool leap = (d.Year % 4 == 0 && d.Year % 100 != 0) || d.Year % 400 == 0;
    return d.Day <= kDays[d.Month - 1] && !(d.Month == 2 && d.Day == 29 && !leap);
}

TTagHeaderRec ReadTagHeader(TByteStream& s, std::uint64_t pos, std::uint64_t limit, bool sizeMayOverrun)
{
    std::uint8_t b[cTagHeaderSize];
    // pos is checked first, so limit - pos cannot wrap when pos lies past the limit.
    if (pos > limit || limit - pos < cTagHeaderSize)
        s.Fail("tag header" + At(pos) + " lies past the end of its area (" + std::to_string(limit) + ")");
    s.ReadExact(pos, b, sizeof b, "tag header");
    // Byte 0 is the magic, 1 the tag id, 2 the version, and bytes 3..6 the little-endian size,
    // which includes the header.
    TTagHeaderRec h{b[0], b[1], b[2], LeU32(b + 3)};
    if (h.Magic != cTagMagic)
        s.Fail("HeaderRec.Magic <> cTagMagic " + std::to_string(h.Magic) + "!=" + std::to_string(cTagMagic) + At(pos));
    // Older versions are accepted; only versions newer than TTag::cVersion fail.
    if (h.Version > TTag::cVersion)
        s.Fail("Current version not support (tag " + std::to_string(h.Tag) + " version " + std::to_string(h.Version)
               + At(pos) + ")");
    if (h.Size < cTagHeaderSize)
        s.Fail("tag " + std::to_string(h.Tag) + At(pos) + " has size " + std::to_string(h.Size)
               + ", less than its header");
    // Tags whose size may exceed their area pass sizeMayOverrun to skip this bound.
    if (!sizeMayOverrun && h.Size > limit - pos)
        s.Fail("tag " + std::to_string(h.Tag) + At(pos) + " has size " + std::to_string(h.Size) + " but only "
               + std::to_string(limit - pos) + " bytes are left");
    return h;
}

void WriteTagHeader(TLeWriter& w, std::uint8_t id, std::uint32_t size)
{
    w.U8(cTagMagic);
    w.U8(id);
    w.U8(TTag::cVersion);
    w.U32(size);
}

void TTag::ReadExternal(TByteStream& s, std::uint64_t pos, std::uint64_t limit)
{
    // The position is set before validation, so payload readers and their messages can use
    // Position().
    fPosition = pos;
    const TTagHeaderRec h = ReadTagHeader(s, pos, limit, SizeMayOverrun());
    if (h.Tag != TagId())
        s.Fail("tag" + At(pos) + " has id " + std::to_string(h.Tag) + ", expected " + std::to_string(TagId()));
    // Containers advance by this size to reach the next tag.
    fSizeRead = h.Size;
    ReadPayload(s, pos + cTagHeaderSize, h, limit);
}

void TTag::Serialize(TLeWriter& w) const
{
    TLeWriter payload;
    WritePayload(payload);
    WriteTagHeader(w, TagId(), SizeField(cTagHeaderSize + payload.Out().size()));
    w.Bytes(payload.Out());
}

std::uint64_t TTag::WriteExternal(TByteStream& s, std::uint64_t pos)
{
    TLeWriter w;
    Serialize(w);
    s.WriteAt(pos, w.Out().data(), w.Out().size());
    fPosition = pos;
    // Returns the byte count, so the caller can place the next tag right after it.
    return w.Out().size();
}

std::uint64_t TTag::WrittenSize() const
{
    // Builds the payload only to measure it: header plus payload bytes.
    TLeWriter payload;
    WritePayload(payload);
    return cTagHeaderSize + payload.Out().size();
}

void TDataPresenceRec::Read(TLeReader& r)
{
    // One byte per flag: any nonzero byte reads as true, and Write stores only 0 or 1.
    for (auto& p : Presence)
        p = r.U8() != 0;
}
void TDataPresenceRec::Write(TLeWriter& w) const
{
    for (auto p : Presence)
        w.U8(p != 0);
}

void TEcgInfoRec::Read(TLeReader& r)
{
    SampleRate = r.U16();
    ChannelCount = r.U8();
    EncodingMethod = r.U8();
    UnitsPermVNumerator = r.U32();
    UnitsPermVDenominator = r.U32();
    // The array sizes fix how many values these loops read and write, and they must match the file
    // layout.
    for (auto& a : ChannelAmplification)
        a = r.F32();
    for (auto& c : ChannelCodes)
        c = r.U8();
    LeadSystem = r.U8();
    ReconstructionMethod = r.U8();
    CableCode = r.U8();
}
void TEcgInfoRec::Write(TLeWriter& w) const
{
    w.U16(SampleRate);
    w.U8(ChannelCount);
    w.U8(EncodingMethod);
    w.U32(UnitsPermVNumerator);
    w.U32(UnitsPermVDenominator);
    for (auto a : ChannelAmplification)
        w.F32(a);
    for (auto c : ChannelCodes)
        w.U8(c);
    w.U8(LeadSystem);
    w.U8(ReconstructionMethod);
    w.U8(CableCode);
}

void TRecorderInfoRec::Read(TLeReader& r)
{
    // Two 82-byte Windows-1251 fields, each cut at a zero and trimmed.
    Model = ReadAnsiText(r.Bytes(82));
    SerialNo = ReadAnsiText(r.Bytes(82));
    FirmwareVerion = r.I64();
}
void TRecorderInfoRec::Write(TLeWriter& w) const
{
    WriteAnsiText(w, Model, 82);
    WriteAnsiText(w, SerialNo, 82);
    w.I64(FirmwareVerion);
}

void TExtendedInfoRec::Read(TLeReader& r)
{
    RecordDate = ReadDate(r);
    RecordTime.Hour = r.U8();
    RecordTime.Minute = r.U8();
    RecordTime.Second = r.U8();
    RecordTime.Msec = r.U16();
    // Text widths are in bytes: 512 holds up to 256 UTF-16 units.
    Comment = Utf16Field(r, 512);
    RecordId = r.U64();
    StopStatus = r.U8();
    SpecifiedDuration = r.I32();
    RecordPriority = r.U8();
    SenderAddress = Utf16Field(r, 320);
    Location.Accuracy = r.F32();
    Location.Latitude = r.F64();
    Location.Longitude = r.F64();
    StartCode = r.U8();
    Flip = r.U16();
}
void TExtendedInfoRec::Write(TLeWriter& w) const
{
    WriteDate(w, RecordDate);
    w.U8(RecordTime.Hour);
    w.U8(RecordTime.Minute);
    w.U8(RecordTime.Second);
    w.U16(RecordTime.Msec);
    WriteUtf16BeText(w, Comment, 512);
    w.U64(RecordId);
    w.U8(StopStatus);
    w.I32(SpecifiedDuration);
    w.U8(RecordPriority);
    WriteUtf16BeText(w, SenderAddress, 320);
    w.F32(Location.Accuracy);
    w.F64(Location.Latitude);
    w.F64(Location.Longitude);
    w.U8(StartCode);
    w.U16(Flip);
}

void TPatientInfoRec::Read(TLeReader& r)
{
    Name = Utf16Field(r, 320);
    BirthDate = ReadDate(r);
    // An impossible birth date is replaced on read by 1 January 1900, so a later Write stores the
    // replacement.
    if (!IsValidDate(BirthDate))
        BirthDate = TDateRec{1, 1, 1900};
    Gender = r.U8();
    Heigh = r.U16();
    Weigh = r.U16();
    Note = Utf16Field(r, 1024);
    IdCode = Utf16Field(r, 100);
    Address = Utf16Field(r, 320);
    Phone = Utf16Field(r, 60);
    Doctor = Utf16Field(r, 160);
    Organization = Utf16Field(r, 320);
    OrganizationAddress = Utf16Field(r, 320);
    OrganizationPhone = Utf16Field(r, 60);
    Extra = Utf16Field(r, 320);
    Email = Utf16Field(r, 320);
    OrganizationEmail = Utf16Field(r, 320);
}
void TPatientInfoRec::Write(TLeWriter& w) const
{
    WriteUtf16BeText(w, Name, 320);
    WriteDate(w, BirthDate);
    w.U8(Gender);
    w.U16(Heigh);
    w.U16(Weigh);
    WriteUtf16BeText(w, Note, 1024);
    WriteUtf16BeText(w, IdCode, 100);
    WriteUtf16BeText(w, Address, 320);
    WriteUtf16BeText(w, Phone, 60);
    WriteUtf16BeText(w, Doctor, 160);
    WriteUtf16BeText(w, Organization, 320);
    WriteUtf16BeText(w, OrganizationAddress, 320);
    WriteUtf16BeText(w, OrganizationPhone, 60);
    WriteUtf16BeText(w, Extra, 320);
    WriteUtf16BeText(w, Email, 320);
    WriteUtf16BeText(w, OrganizationEmail, 320);
}

void TMetaSeek::ReadPayload(TByteStream& s, std::uint64_t payloadPos, const TTagHeaderRec& h, std::uint64_t)
{
    // ReadTagHeader has already ensured the size covers the header, so this cannot wrap.
    const std::size_t payload = h.Size - cTagHeaderSize;
    if (payload < 1)
        s.Fail("meta-seek tag" + At(Position()) + " has no entry count");
    std::uint8_t count = 0;
    s.ReadExact(payloadPos, &count, 1, "meta-seek count");
    // Each entry is 9 bytes (a 1-byte id and an 8-byte offset), and the count is checked against
    // the payload before any entry is read.
    if (payload < 1 + 9u * count)
        s.Fail("meta-seek tag" + At(Position()) + " lists " + std::to_string(count) + " entries but holds only "
               + std::to_string(payload) + " bytes");
    std::vector<std::uint8_t> buf(9u * count);
    s.ReadExact(payloadPos + 1, buf.data(), buf.size(), "meta-seek entries");
    TLeReader r(buf);
    Entries.clear();
    for (int i = 0; i < count; ++i) {
        const std::uint8_t id = r.U8();
        Entries.push_back({id, r.I64()});
    }
}
void TMetaSeek::WritePayload(TLeWriter& w) const
{
    // The count is a single byte, so at most 255 entries are written and the rest are dropped.
    w.U8(static_cast<std::uint8_t>(std::min<std::size_t>(Entries.size(), 255)));
    for (std::size_t i = 0; i < Entries.size() && i < 255; ++i) {
        w.U8(Entries[i].Id);
        w.I64(Entries[i].Offset);
    }
}

void TClusters::ReadPayload(TByteStream& s, std::uint64_t payloadPos, const TTagHeaderRec& h, std::uint64_t)
{
    if (h.Size < cTagHeaderSize + 4)
        s.Fail("clusters tag" + At(Position()) + " has size " + std::to_string(h.Size) + ", too small for its length");
    std::uint8_t b[4];
    s.ReadExact(payloadPos, b, 4, "clusters tag");
    // The high 32 bits of the length come from the payload and the low 32 bits from the header's
    // own size field; WritePayload writes only the high half.
    ClusterLength = std::uint64_t(LeU32(b)) << 32 | h.Size;
}
void TClusters::WritePayload(TLeWriter& w) const { w.U32(static_cast<std::uint32_t>(ClusterLength >> 32)); }

void TCues::ReadPayload(TByteStream& s, std::uint64_t payloadPos, const TTagHeaderRec& h, std::uint64_t)
{
    if (h.Size < cTagHeaderSize + cCuesHeaderSize)
        s.Fail("cues tag" + At(Position()) + " has size " + std::to_string(h.Size) + ", too small for its header");
    std::uint8_t b[cCuesHeaderSize];
    s.ReadExact(payloadPos, b, sizeof b, "cues header");
    // Offset of the first cue point, counted from the tag start, not from the payload.
    const std::uint8_t offset = b[0];
    DataType = b[1];
    CuesCount = LeU32(b + 2);
    // Dividing the bytes after the offset by the point size avoids overflow from a huge CuesCount.
    if (offset < cTagHeaderSize + cCuesHeaderSize || offset > h.Size
        || (h.Size - offset) / cCuePointSize < CuesCount)
        s.Fail("cues tag" + At(Position()) + " for data type " + std::to_string(DataType) + " claims "
               + std::to_string(CuesCount) + " cue points from byte " + std::to_string(offset) + " in "
               + std::to_string(h.Size) + " bytes");
    // Points stay empty: TStoredCueList reads them from FirstCuePos on demand.
    FirstCuePos = Position() + offset;
    Points.clear();
}
void TCues::WritePayload(TLeWriter& w) const
{
    // Written points follow the two headers directly, so the offset is their combined size.
    w.U8(static_cast<std::uint8_t>(cTagHeaderSize + cCuesHeaderSize));
    w.U8(DataType);
    w.U32(static_cast<std::uint32_t>(Points.size()));
    for (const TCuePoint& p : Points) {
        w.I32(p.CueTime);
        w.I32(p.CueTimeLength);
        w.I64(p.CuePosition);
    }
}

const TCues* TCueingData::Find(std::uint8_t dataType) const
{
    for (const TCues& c : Cues)
        if (c.DataType == dataType)
            return &c;
    return nullptr;
}

void TCueingData::ReadPayload(TByteStream& s, std::uint64_t payloadPos, const TTagHeaderRec& h, std::uint64_t)
{
    // Nested cues tags must end within this tag's bounds.
    const std::uint64_t end = Position() + h.Size;
    if (h.Size < cTagHeaderSize + 1)
        s.Fail("cueing data tag" + At(Position()) + " has no count");
    std::uint8_t count = 0;
    s.ReadExact(payloadPos, &count, 1, "cueing data count");
    Cues.clear();
    std::uint64_t pos = payloadPos + 1;
    // Each nested tag is read at pos, and pos then advances by that tag's own size.
    for (int i = 0; i < count; ++i) {
        TCues cues;
        cues.ReadExternal(s, pos, end);
        pos += cues.SizeRead();
        Cues.push_back(std::move(cues));
    }
}
void TCueingData::WritePayload(TLeWriter& w) const
{
    w.U8(static_cast<std::uint8_t>(std::min<std::size_t>(Cues.size(), 255)));
    for (std::size_t i = 0; i < Cues.size() && i < 255; ++i) {
        Cues[i].Serialize(w);
    }
}

void TAdditionalInfo::ReadPayload(TByteStream& s, std::uint64_t payloadPos, const TTagHeaderRec& h, std::uint64_t)
{
    const std::uint64_t payload = h.Size - cTagHeaderSize;
    if (payload < 4)
        s.Fail("additional info tag" + At(Position()) + " has no character count");
    std::uint8_t b[4];
    s.ReadExact(payloadPos, b, 4, "additional info count");
    const std::uint32_t chars = LeU32(b);
    // Divides instead of doubling chars, so a huge count cannot overflow; each character takes two
    // bytes.
    if ((payload - 4) / 2 < chars)
        s.Fail("additional info tag" + At(Position()) + " claims " + std::to_string(chars) + " characters in "
               + std::to_string(payload - 4) + " bytes");
    std::vector<std::uint8_t> text(2 * std::size_t(chars));
    s.ReadExact(payloadPos + 4, text.data(), text.size(), "additional info text");
    std::u16string units;
    // Big-endian units; unlike fixed fields, the text has no zero stop and no trimming.
    for (std::size_t i = 0; i < text.size(); i += 2)
        units += static_cast<char16_t>(text[i] << 8 | text[i + 1]);
    Text = Utf16ToUtf8(units);
}
void TAdditionalInfo::WritePayload(TLeWriter& w) const
{
    const std::u16string units = Utf8ToUtf16(Text);
    // The count is in UTF-16 units, not UTF-8 bytes.
    w.U32(static_cast<std::uint32_t>(units.size()));
    for (char16_t u : units) {
        w.U8(static_cast<std::uint8_t>(u >> 8));
        w.U8(static_cast<std::uint8_t>(u));
    }
}

std::unique_ptr<TTag> TTagFactory::Create(std::uint8_t id)
{
    switch (id) {
    case tiMetaSeek: return std::make_unique<TMetaSeek>();
    case tiDataPresence: return std::make_unique<TDataPresence>();
    case tiEcgInfo: return std::make_unique<TEcgInfo>();
    case tiRecorderInfo: return std::make_unique<TRecorderInfo>();
    case tiExtendedInfo: return std::make_unique<TExtendedInfo>();
    case tiPatientInfo: return std::make_unique<TPatientInfo>();
    case tiClusters: return std::make_unique<TClusters>();
    case tiMultiDataBlock: return std::make_unique<TMultiDataBlockHeader>();
    case tiCueingData: return std::make_unique<TCueingData>();
    case tiCues: return std::make_unique<TCues>();
    case tiAdditionalInfo: return std::make_unique<TAdditionalInfo>();
    // Unknown ids give nullptr, which callers must check.
    default: return nullptr;
    }
}

}  // namespace kelvor
