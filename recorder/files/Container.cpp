/*
 * Keeps the record's tags in memory and moves them to and from a byte stream. Load checks the
 * signature, reads the meta-seek table after the 15-byte header, and then reads each listed tag at
 * its offset. A tag that fails is dropped with a warning. Store writes the header and the
 * meta-seek, then the head tags, then the clusters tag. It then writes the meta-seek again so that
 * it holds the offsets just used. StoreAdditional first appends the index and the conclusion at a
 * given offset and then calls Store. The meta-seek is always the first element of fTags.
 */
#include "recorder/files/Container.h"

#include <cstring>

namespace kelvor {
namespace {

constexpr char kSign[4] = {'B', 'S', 'E', 'C'};
constexpr std::uint16_t kFileVersion = 1;

}  // namespace

TContainer::TContainer() { Clear(); }

void TContainer::Clear()
{
    fTags.clear();
    // The meta-seek is created first so it stays at the front. Remove refuses to erase it, and
    // Store relies on it being present.
    fTags.push_back(std::make_unique<TMetaSeek>());
    fWarnings.clear();
    fHeadLoaded = false;
    fHeadEnd = 0;
}

TTag* TContainer::FindTag(std::uint8_t id)
{
    for (auto& t : fTags)
        if (t->TagId() == id)
            return t.get();
    return nullptr;
}

TTag& TContainer::BuildTEG(std::uint8_t id)
{
    // An existing tag is returned instead of a second one, so each id appears at most once. An id
    // the factory cannot build throws.
    if (TTag* t = FindTag(id))
        return *t;
    auto tag = TTagFactory::Create(id);
    if (!tag)
        throw EBsecError("no tag class for id " + std::to_string(id));
    fTags.push_back(std::move(tag));
    return *fTags.back();
}

bool TContainer::StoredInHead(std::uint8_t id)
{
    // The ids excluded here are written elsewhere by Store or StoreAdditional, or not at all. The
    // clusters tag is written after all head tags.
    return id != tiMetaSeek && id != tiClusters && id != tiCueingData && id != tiAdditionalInfo
        && id != tiMultiDataBlock && id != tiCues;
}

void TContainer::Load(TByteStream& s)
{
    Clear();
    const std::uint64_t size = s.Size();
    std::uint8_t header[cFileHeaderSize];
    s.ReadExact(0, header, sizeof header, "file header");
    if (std::memcmp(header, kSign, 4) != 0)
        s.Fail("File Sign Corrupted");

    auto& seek = Build<TMetaSeek>();
    // The meta-seek is read with the file size as limit. A failure here is not caught, so it
    // aborts the whole load.
    seek.ReadExternal(s, cFileHeaderSize, size);
    for (const TMetaSeek::TEntry& e : seek.Entries) {
        // The meta-seek, data-block and cue ids are skipped, and so are ids the factory cannot
        // build, so no tag object is made for them.
        if (e.Id == tiMetaSeek || e.Id == tiMultiDataBlock || e.Id == tiCues || !TTagFactory::Create(e.Id))
            continue;  // not a tag the head lists
        TTag& tag = BuildTEG(e.Id);
        // HeadLoaded only says that the meta-seek lists a clusters tag, even when that tag's
        // offset is zero.
        if (e.Id == tiClusters)
            fHeadLoaded = true;
        // A zero offset keeps the tag with its default contents, so accessors still find it.
        if (e.Offset == 0)
            continue;
        // One damaged tag must not cost the rest of the record.
        try {
            // The range check sits inside the try, so an offset outside the file ends up as a
            // warning and not as a failed load.
            if (e.Offset < 0 || static_cast<std::uint64_t>(e.Offset) >= size)
                s.Fail("tag " + std::to_string(e.Id) + " is listed at offset " + std::to_string(e.Offset)
                       + ", outside the file (" + std::to_string(size) + " bytes)");
            tag.ReadExternal(s, static_cast<std::uint64_t>(e.Offset), size);
        } catch (const EBsecError& err) {
            fWarnings.push_back(std::string(err.what()) + " (tag " + std::to_string(e.Id) + " skipped)");
            // Erasing by address removes exactly the tag built in this pass. The loop then moves
            // on to the next entry.
            std::erase_if(fTags, [&](const auto& t) { return t.get() == &tag; });
        }
    }
}

void TContainer::Store(TByteStream& s)
{
    TLeWriter h;
    // The 15-byte header: 4 signature bytes, the header size as one byte, a 2-byte format version,
    // and the 8-byte offset of the meta-seek.
    h.Bytes(std::span(reinterpret_cast<const std::uint8_t*>(kSign), 4));
    h.U8(static_cast<std::uint8_t>(cFileHeaderSize));
    h.U16(kFileVersion);
    h.U64(cFileHeaderSize);
    s.WriteAt(0, h.Out().data(), h.Out().size());

    auto& seek = Build<TMetaSeek>();
    // Positions of the tags not written here (index, conclusion) are kept.
    seek.Entries.clear();
    // One entry is rebuilt for each tag, in fTags order, from the tag's Position. The meta-seek
    // does not list itself.
    for (auto& t : fTags)
        if (t->TagId() != tiMetaSeek)
            seek.Entries.push_back({t->TagId(), static_cast<std::int64_t>(t->Position())});
    // Returns a reference into the entry, so the offset can be patched after each tag is written.
    // An id without an entry throws.
    const auto seekEntryFor = [&](std::uint8_t id) -> std::int64_t& {
        for (auto& e : seek.Entries)
            if (e.Id == id)
                return e.Offset;
        throw EBsecError("meta-seek lost tag " + std::to_string(id));
    };
    // Only the index and conclusion keep their positions, because Store does not write them. Every
    // other offset is set once its tag is written below.
    for (auto& e : seek.Entries)
        if (e.Id != tiCueingData && e.Id != tiAdditionalInfo)
            e.Offset = 0;
    // The meta-seek is written first with provisional offsets to learn its size, which fixes where
    // the head tags start. The last line writes it again at the same place. Both writes have the
    // same number of entries.
    std::uint64_t pos = cFileHeaderSize + seek.WriteExternal(s, cFileHeaderSize);
    for (auto& t : fTags) {
        if (!StoredInHead(t->TagId()))
            continue;
        const std::uint64_t size = t->WriteExternal(s, pos);
        seekEntryFor(t->TagId()) = static_cast<std::int64_t>(pos);
        pos += size;
    }
    // The clusters tag comes last, so fHeadEnd is the end of the head.
    if (TTag* clusters = FindTag(tiClusters)) {
        const std::uint64_t size = clusters->WriteExternal(s, pos);
        seekEntryFor(tiClusters) = static_cast<std::int64_t>(pos);
        pos += size;
    }
    fHeadEnd = pos;
    seek.WriteExternal(s, cFileHeaderSize);
}

void TContainer::StoreAdditional(TByteStream& s, std::uint64_t at, bool withIndex)
{
    // The index comes first and the conclusion after it, packed one after the other from at. When
    // withIndex is false, only the conclusion is written. Store then rewrites the head, taking
    // offsets from each tag's Position.
    for (std::uint8_t id : {tiCueingData, tiAdditionalInfo}) {
        if (id == tiCueingData && !withIndex)
            continue;
        if (TTag* t = FindTag(id)) {
            at += t->WriteExternal(s, at);
        }
    }
    Store(s);
}

void TContainer::Remove(std::uint8_t id)
{
    if (id != tiMetaSeek)
        std::erase_if(fTags, [&](const auto& t) { return t->TagId() == id; });
}

std::uint64_t TContainer::HeadSize() const
{
    // The header, a tag header plus one byte for the meta-seek, and nine bytes per entry for every
    // tag except the meta-seek. Then the written size of each head tag and of the clusters tag.
    // For example, three other tags add 27 entry bytes.
    std::uint64_t size = cFileHeaderSize + cTagHeaderSize + 1 + 9 * (fTags.size() - 1);
    for (const auto& t : fTags)
        if (StoredInHead(t->TagId()) || t->TagId() == tiClusters)
            size += t->WrittenSize();
    return size;
}

}  // namespace kelvor
