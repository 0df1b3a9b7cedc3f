/*
 * Parses and holds the fixed 10240-byte data blocks. ParseDataBlock checks the block's tag header
 * and reads its RecId. It then walks the entries until a zero DataId, the end of the bytes, or an
 * entry that would run over. Every whole entry before that point is kept, along with a message
 * saying why the walk stopped. TMultiDataBlockHeader reads at most one block from the stream into
 * Raw and parses it. A header fault becomes a stream error that names the offset. On writing, it
 * puts the bytes of Raw back after the tag header.
 */
#include "recorder/files/DataBlock.h"

#include <algorithm>

namespace kelvor {

TParsedBlock ParseDataBlock(std::span<const std::uint8_t> bytes)
{
    TParsedBlock out;
    if (bytes.size() < cBlockHeadSize)
        throw ELeShort("data block holds only " + std::to_string(bytes.size()) + " bytes");
    if (bytes[0] != cTagMagic)
        throw ELeShort("HeaderRec.Magic <> cTagMagic " + std::to_string(bytes[0]) + "!=" + std::to_string(cTagMagic));
    if (bytes[1] != tiMultiDataBlock)
        throw ELeShort("tag " + std::to_string(bytes[1]) + " where a data block was expected");
    // Versions up to the one this code writes are accepted. Only a newer version is refused.
    if (bytes[2] > TTag::cVersion)
        throw ELeShort("Current version not support (data block version " + std::to_string(bytes[2]) + ")");
    // The declared block size is a little-endian 32-bit value that follows the magic, id and
    // version bytes.
    const std::uint32_t size = LeU32(bytes.data() + 3);
    if (size < cBlockHeadSize)
        throw ELeShort("data block size " + std::to_string(size) + " is less than its header");
    out.RecId = LeU16(bytes.data() + cTagHeaderSize);
    // The walk stops at the smallest of three limits: the bytes present, one block, and the
    // declared size. A block cut at 3000 bytes that declares 10240 is walked only to 3000.
    const std::size_t end = std::min({bytes.size(), cDataBlockSize, std::size_t(size)});
    std::size_t pos = cBlockHeadSize;
    while (pos + cEntryHeaderSize <= end) {
        const std::uint8_t* p = bytes.data() + pos;
        TDataEntry e{p[0], LeU32(p + 1), LeU16(p + 5), pos};
        // DataId 0 marks the unused tail of a block.
        if (e.DataId == 0)
            break;
        // The check subtracts instead of adding, so a large DataSize cannot overflow pos. The loop
        // condition guarantees that end - pos is at least one entry header.
        if (e.DataSize > end - pos - cEntryHeaderSize) {
            out.Error = "entry " + std::to_string(e.DataId) + " at block byte " + std::to_string(pos) + " claims "
                        + std::to_string(e.DataSize) + " bytes, " + std::to_string(end - pos - cEntryHeaderSize)
                        + " are left";
            break;
        }
        out.Entries.push_back(e);
        pos += cEntryHeaderSize + e.DataSize;
    }
    return out;
}

void TMultiDataBlockHeader::ReadPayload(TByteStream& s, std::uint64_t payloadPos, const TTagHeaderRec& h,
                                        std::uint64_t limit)
{
    // payloadPos lies past the tag header, so the block is read again from its first byte. That
    // way Raw and the entry offsets in Parsed count from the block start.
    const std::uint64_t start = payloadPos - cTagHeaderSize;
    // Raw is sized to one block or to the bytes before limit, whichever is less. It is then shrunk
    // to what the stream returned, so a file cut in mid-block gives a shorter Raw that
    // ParseDataBlock still accepts.
    Raw.assign(static_cast<std::size_t>(std::min<std::uint64_t>(cDataBlockSize, limit - start)), 0);
    Raw.resize(s.ReadAt(start, Raw.data(), Raw.size()));
    try {
        Parsed = ParseDataBlock(Raw);
    } catch (const ELeShort& e) {
        s.Fail("data block at offset " + std::to_string(start) + ": " + e.what());
    }
}

void TMultiDataBlockHeader::WritePayload(TLeWriter& w) const
{
    // Raw starts with the tag header, which is skipped here. A Raw holding only a header, or less,
    // writes nothing.
    if (Raw.size() > cTagHeaderSize)
        w.Bytes(std::span(Raw).subspan(cTagHeaderSize));
}

}  // namespace kelvor
