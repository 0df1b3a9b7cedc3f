#pragma once
// Fixed-size data blocks (tag 33): a tag header, the file's RecId, then data
// entries (7-byte header and payload) up to an entry with DataId 0 or the block end.
#include "recorder/files/Tags.h"

#include <optional>
#include <span>

namespace kelvor {

inline constexpr std::size_t cDataBlockSize = 10240;
inline constexpr std::size_t cBlockHeadSize = cTagHeaderSize + 2;  // tag header + RecId
inline constexpr std::size_t cEntryHeaderSize = 7;

enum TDataId : std::uint8_t {
    diEcg = 32,
    diResp = 33,
    diBattery = 37,
    diButton = 38,
    diElQuality = 39,
    diBeats = 41,
};
inline constexpr int cElQualityChannels = 9;
inline constexpr std::size_t cBeatRecSize = 6;  // Time - DataTime uint32, Hr uint16

struct TDataEntry {
    std::uint8_t DataId = 0;
    std::uint32_t DataTime = 0;
    std::uint16_t DataSize = 0;
    std::size_t Offset = 0;  // of the entry header within the block
};

struct TParsedBlock {
    std::uint16_t RecId = 0;
    std::vector<TDataEntry> Entries;
    std::string Error;  // why the list ended early; the entries before it are whole
};

// `bytes` may be shorter than a block when the file was cut while recording:
// only entries wholly present are listed. Throws when the block header is not a
// data block header.
TParsedBlock ParseDataBlock(std::span<const std::uint8_t> bytes);

class TMultiDataBlockHeader : public TTag {
public:
    static constexpr std::uint8_t cId = tiMultiDataBlock;
    TParsedBlock Parsed;
    std::vector<std::uint8_t> Raw;  // the whole block as read
    std::uint8_t TagId() const override { return cId; }

protected:
    void ReadPayload(TByteStream& s, std::uint64_t payloadPos, const TTagHeaderRec& h, std::uint64_t) override;
    void WritePayload(TLeWriter& w) const override;
};

}  // namespace kelvor
