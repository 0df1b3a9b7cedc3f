#pragma once
// The record container: the 15-byte file header, the meta-seek tag that lists
// where every other tag lies, the metadata tags of the head, the cluster of data
// blocks and, appended at the end, the index and the conclusion.
#include "recorder/files/Tags.h"

#include <memory>
#include <string>
#include <vector>

namespace kelvor {

inline constexpr std::size_t cFileHeaderSize = 15;

class TContainer {
public:
    TContainer();
    void Clear();  // back to a header and an empty meta-seek
    TTag* FindTag(std::uint8_t id);
    TTag& BuildTEG(std::uint8_t id);  // the existing tag or a new one from the factory
    template <class T>
    T& Build() { return static_cast<T&>(BuildTEG(T::cId)); }
    template <class T>
    T* Find() { return static_cast<T*>(FindTag(T::cId)); }

    // Throws EBsecError for a broken signature or meta-seek tag; a damaged
    // metadata tag is dropped and described in LoadWarnings.
    void Load(TByteStream& s);
    void Store(TByteStream& s);
    // Writes the index (when withIndex) and the conclusion at `at` (the end of the
    // data), then stores the head again so the meta-seek lists them.
    void StoreAdditional(TByteStream& s, std::uint64_t at, bool withIndex = true);
    void StoreAdditional(TByteStream& s) { StoreAdditional(s, s.Size()); }
    void Remove(std::uint8_t id);
    std::uint64_t HeadSize() const;  // bytes Store puts down from offset 0

    bool HeadLoaded() const { return fHeadLoaded; }
    const std::vector<std::string>& LoadWarnings() const { return fWarnings; }
    std::uint64_t HeadEnd() const { return fHeadEnd; }  // end of the clusters tag after Store

private:
    static bool StoredInHead(std::uint8_t id);
    std::vector<std::unique_ptr<TTag>> fTags;  // meta-seek first
    std::vector<std::string> fWarnings;
    bool fHeadLoaded = false;
    std::uint64_t fHeadEnd = 0;
};

}  // namespace kelvor
