#pragma once
// A fixed ring of items, newest first: item 0 is the last one added, and a full ring
// overwrites its oldest item, so memory stays fixed however long a stream runs.
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace kelvor {

template <class T>
class TShiftRegister {
public:
    explicit TShiftRegister(std::size_t capacity) : fItems(capacity > 0 ? capacity : 1) {}

    std::size_t Capacity() const { return fItems.size(); }
    std::size_t Count() const { return fCount; }
    void Clear() { fCount = fHead = 0; }

    void Add(const T& item)
    {
        fHead = (fHead + 1) % fItems.size();
        fItems[fHead] = item;
        if (fCount < fItems.size()) ++fCount;
    }

    // Item 0 is the newest, Count() - 1 the oldest held.
    const T& operator[](std::size_t index) const
    {
        if (index >= fCount) {
            char text[96];
            std::snprintf(text, sizeof text, "List index out of bounds (%zu), start %d, end %d", index, 0,
                          int(fCount) - 1);
            throw std::out_of_range(text);
        }
        return fItems[(fHead + fItems.size() - index) % fItems.size()];
    }

private:
    std::vector<T> fItems;
    std::size_t fHead = 0;  // slot of item 0
    std::size_t fCount = 0;
};

}  // namespace kelvor
