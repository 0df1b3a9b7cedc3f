#pragma once
// Tagged records of the record container: every tag is a 7-byte header (magic,
// id, version, size including the header) followed by its payload.
#include "recorder/files/ByteStream.h"
#include "recorder/files/LeBytes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvor {

inline constexpr std::uint8_t cTagMagic = 38;
inline constexpr std::size_t cTagHeaderSize = 7;

enum TTagId : std::uint8_t {
    tiMetaSeek = 2,
    tiDataPresence = 4,
    tiEcgInfo = 5,
    tiRecorderInfo = 6,
    tiExtendedInfo = 7,
    tiPatientInfo = 8,
    tiClusters = 32,
    tiMultiDataBlock = 33,
    tiCueingData = 37,
    tiCues = 38,
    tiAdditionalInfo = 48,
};

struct TTagHeaderRec {
    std::uint8_t Magic = cTagMagic;
    std::uint8_t Tag = 0;
    std::uint8_t Version = 1;
    std::uint32_t Size = 0;
};
// Reads and checks a tag header at pos: the magic, a version this program knows,
// and (unless sizeMayOverrun) a size that stays before limit.
TTagHeaderRec ReadTagHeader(TByteStream& s, std::uint64_t pos, std::uint64_t limit, bool sizeMayOverrun = false);
void WriteTagHeader(TLeWriter& w, std::uint8_t id, std::uint32_t size);

// The protocol layer has records of the same names; a namespace of their own keeps
// the two apart when one program links both.
inline namespace bse {
struct TDateRec {
    std::uint8_t Day = 1;
    std::uint8_t Month = 1;
    std::uint16_t Year = 1900;
    bool operator==(const TDateRec&) const = default;
};
struct TTimeRec {
    std::uint8_t Hour = 0;
    std::uint8_t Minute = 0;
    std::uint8_t Second = 0;
    std::uint16_t Msec = 0;
    bool operator==(const TTimeRec&) const = default;
};
}  // namespace bse
bool IsValidDate(const TDateRec& d);

struct TDataPresenceRec {
    static constexpr std::size_t cSize = 10;
    // ECG, BP, respiration, SpO2, AA, PM, electrode quality, battery, Dic, button.
    std::array<std::uint8_t, 10> Presence{};
    enum { dpEcg, dpBp, dpResp, dpSpO2, dpAa, dpPm, dpElQuality, dpBattery, dpDic, dpButton };
    void Read(TLeReader& r);
    void Write(TLeWriter& w) const;
};

struct TEcgInfoRec {
    static constexpr std::size_t cSize = 115;
    std::uint16_t SampleRate = 0;
    std::uint8_t ChannelCount = 0;
    std::uint8_t EncodingMethod = 0;
    std::uint32_t UnitsPermVNumerator = 0;
    std::uint32_t UnitsPermVDenominator = 0;
    std::array<float, 20> ChannelAmplification{};
    std::array<std::uint8_t, 20> ChannelCodes{};
    std::uint8_t LeadSystem = 0;  // 1 bipolar, 2 monopolar
    std::uint8_t ReconstructionMethod = 0;
    std::uint8_t CableCode = 0;
    void Read(TLeReader& r);
    void Write(TLeWriter& w) const;
};

struct TRecorderInfoRec {
    static constexpr std::size_t cSize = 172;
    std::string Model;     // 82 bytes Windows-1251
    std::string SerialNo;  // 82 bytes Windows-1251
    std::int64_t FirmwareVerion = 0;
    void Read(TLeReader& r);
    void Write(TLeWriter& w) const;
};

struct TLocationRec {
    float Accuracy = 0;
    double Latitude = 0;
    double Longitude = 0;
    bool operator==(const TLocationRec&) const = default;
};

struct TExtendedInfoRec {
    static constexpr std::size_t cSize = 878;
    TDateRec RecordDate;
    TTimeRec RecordTime;
    std::string Comment;  // 512 bytes UTF-16
    std::uint64_t RecordId = 0;
    std::uint8_t StopStatus = 0;
    std::int32_t SpecifiedDuration = 0;
    std::uint8_t RecordPriority = 0;
    std::string SenderAddress;  // 320 bytes UTF-16
    TLocationRec Location;
    std::uint8_t StartCode = 0;
    std::uint16_t Flip = 0;  // 0xFFFF inverted, 0 normal
    void Read(TLeReader& r);
    void Write(TLeWriter& w) const;
};

inline namespace bse {
struct TPatientInfoRec {
    static constexpr std::size_t cSize = 3653;
    std::string Name;
    TDateRec BirthDate;
    std::uint8_t Gender = 0;  // 0 male
    std::uint16_t Heigh = 0;
    std::uint16_t Weigh = 0;
    std::string Note, IdCode, Address, Phone, Doctor, Organization, OrganizationAddress, OrganizationPhone, Extra,
        Email, OrganizationEmail;
    void Read(TLeReader& r);
    void Write(TLeWriter& w) const;
    bool operator==(const TPatientInfoRec&) const = default;
};
}  // namespace bse

// One cue point: where a data entry of one type lies in the file and what time it covers.
struct TCuePoint {
    std::int32_t CueTime = 0;
    std::int32_t CueTimeLength = 0;
    std::int64_t CuePosition = 0;  // file offset of the entry header
    std::uint8_t DataType = 0;
    std::uint16_t DataSize = 0;
    bool operator==(const TCuePoint&) const = default;
};
inline constexpr std::size_t cCuePointSize = 16;
inline constexpr std::size_t cCuesHeaderSize = 6;

class TTag {
public:
    static constexpr std::uint8_t cVersion = 1;
    virtual ~TTag() = default;
    virtual std::uint8_t TagId() const = 0;

    // Reads the tag whose header is at pos; the tag must end before limit.
    void ReadExternal(TByteStream& s, std::uint64_t pos, std::uint64_t limit);
    std::uint64_t WriteExternal(TByteStream& s, std::uint64_t pos);  // returns the bytes written
    std::uint64_t Position() const { return fPosition; }  // where it was last read or written
    std::uint64_t WrittenSize() const;  // bytes WriteExternal puts down
    std::uint32_t SizeRead() const { return fSizeRead; }  // Size field of the header last read
    void Serialize(TLeWriter& w) const;  // header and payload

protected:
    virtual void ReadPayload(TByteStream& s, std::uint64_t payloadPos, const TTagHeaderRec& h,
                             std::uint64_t limit) = 0;
    virtual void WritePayload(TLeWriter& w) const = 0;
    virtual std::uint32_t SizeField(std::size_t wholeSize) const { return static_cast<std::uint32_t>(wholeSize); }
    virtual bool SizeMayOverrun() const { return false; }

private:
    std::uint64_t fPosition = 0;
    std::uint32_t fSizeRead = 0;
};

// Tags that hold one fixed record: a longer tag is read up to the record and the
// rest skipped; a shorter one is damage.
template <std::uint8_t Id, class Rec>
class TRecordTag : public TTag {
public:
    static constexpr std::uint8_t cId = Id;
    Rec Data;
    std::uint8_t TagId() const override { return Id; }

protected:
    void ReadPayload(TByteStream& s, std::uint64_t payloadPos, const TTagHeaderRec& h, std::uint64_t) override
    {
        if (h.Size - cTagHeaderSize < Rec::cSize)
            s.Fail("tag " + std::to_string(Id) + " at offset " + std::to_string(Position()) + ": size "
                   + std::to_string(h.Size) + " is smaller than its record (" + std::to_string(Rec::cSize + 7) + ")");
        std::vector<std::uint8_t> buf(Rec::cSize);
        s.ReadExact(payloadPos, buf.data(), buf.size(), "tag record");
        TLeReader r(buf);
        Rec rec;
        rec.Read(r);
        Data = std::move(rec);
    }
    void WritePayload(TLeWriter& w) const override { Data.Write(w); }
};

using TDataPresence = TRecordTag<tiDataPresence, TDataPresenceRec>;
using TEcgInfo = TRecordTag<tiEcgInfo, TEcgInfoRec>;
using TRecorderInfo = TRecordTag<tiRecorderInfo, TRecorderInfoRec>;
using TExtendedInfo = TRecordTag<tiExtendedInfo, TExtendedInfoRec>;
using TPatientInfo = TRecordTag<tiPatientInfo, TPatientInfoRec>;

class TMetaSeek : public TTag {
public:
    static constexpr std::uint8_t cId = tiMetaSeek;
    struct TEntry {
        std::uint8_t Id;
        std::int64_t Offset;
    };
    std::vector<TEntry> Entries;  // at most 255
    std::uint8_t TagId() const override { return cId; }

protected:
    void ReadPayload(TByteStream& s, std::uint64_t payloadPos, const TTagHeaderRec& h, std::uint64_t) override;
    void WritePayload(TLeWriter& w) const override;
};

// The cluster of data blocks: its length is split between the header's Size
// (low 32 bits) and the payload (high 32 bits).
class TClusters : public TTag {
public:
    static constexpr std::uint8_t cId = tiClusters;
    std::uint64_t ClusterLength = cTagHeaderSize + 4;
    std::uint8_t TagId() const override { return cId; }

protected:
    void ReadPayload(TByteStream& s, std::uint64_t payloadPos, const TTagHeaderRec& h, std::uint64_t) override;
    void WritePayload(TLeWriter& w) const override;
    std::uint32_t SizeField(std::size_t) const override { return static_cast<std::uint32_t>(ClusterLength); }
    bool SizeMayOverrun() const override { return true; }
};

// The index of one data type. Read from a file only its place is kept; the cue
// points are read on demand so a long record's index is never loaded whole.
class TCues : public TTag {
public:
    static constexpr std::uint8_t cId = tiCues;
    std::uint8_t DataType = 0;
    std::uint32_t CuesCount = 0;
    std::uint64_t FirstCuePos = 0;   // file offset of cue point 0 (read tags)
    std::vector<TCuePoint> Points;   // written tags
    std::uint8_t TagId() const override { return cId; }

protected:
    void ReadPayload(TByteStream& s, std::uint64_t payloadPos, const TTagHeaderRec& h, std::uint64_t) override;
    void WritePayload(TLeWriter& w) const override;
};

class TCueingData : public TTag {
public:
    static constexpr std::uint8_t cId = tiCueingData;
    std::vector<TCues> Cues;  // at most 255, one per data type
    std::uint8_t TagId() const override { return cId; }
    const TCues* Find(std::uint8_t dataType) const;

protected:
    void ReadPayload(TByteStream& s, std::uint64_t payloadPos, const TTagHeaderRec& h, std::uint64_t limit) override;
    void WritePayload(TLeWriter& w) const override;
};

class TAdditionalInfo : public TTag {
public:
    static constexpr std::uint8_t cId = tiAdditionalInfo;
    std::string Text;  // the conclusion
    std::uint8_t TagId() const override { return cId; }

protected:
    void ReadPayload(TByteStream& s, std::uint64_t payloadPos, const TTagHeaderRec& h, std::uint64_t) override;
    void WritePayload(TLeWriter& w) const override;
};

struct TTagFactory {
    // A new tag of the class registered for id; nothing for ids this program does not know.
    static std::unique_ptr<TTag> Create(std::uint8_t id);
};

}  // namespace kelvor
