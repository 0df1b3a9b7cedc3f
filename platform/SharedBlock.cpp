/*
 * Puts a header aligned for max_align_t, holding an atomic count of holders, in front of each
 * block. Callers only ever see the address just past the header, and headerOf steps back by the
 * header's size to reach the count. A release that reports the last holder leaves the caller to
 * call sharedBlockFree.
 */
#include "platform/SharedBlock.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace platform {
namespace {

// The header sits in front of the storage and keeps it aligned like malloc does.
struct alignas(std::max_align_t) Header {
    std::atomic<long> count;
};

Header* headerOf(const void* block) {
    return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(Header));
}

}  // namespace

void* sharedBlockAllocate(std::size_t bytes) {
    // Refuses sizes for which adding the header would wrap std::size_t to a small number.
    if (bytes > static_cast<std::size_t>(-1) - sizeof(Header)) throw std::bad_alloc();
    void* raw = std::malloc(sizeof(Header) + bytes);
    if (!raw) throw std::bad_alloc();
    auto* h = new (raw) Header{};
    // A relaxed store is enough because no other thread can see the block yet.
    h->count.store(1, std::memory_order_relaxed);
    return reinterpret_cast<char*>(raw) + sizeof(Header);
}

void sharedBlockRetain(void* block) noexcept {
    // A relaxed increment is enough because a new holder can only be made by someone who already
    // holds the block.
    if (block) headerOf(block)->count.fetch_add(1, std::memory_order_relaxed);
}

bool sharedBlockRelease(void* block) noexcept {
    if (!block) return false;
    // fetch_sub returns the count before the decrement, so 1 means this call took it to 0. acq_rel
    // makes the other holders' writes visible before the last holder destroys the contents.
    return headerOf(block)->count.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

void sharedBlockFree(void* block) noexcept {
    if (!block) return;
    Header* h = headerOf(block);
    h->~Header();
    std::free(h);
}

long sharedBlockCount(const void* block) noexcept {
    return block ? headerOf(block)->count.load(std::memory_order_relaxed) : 0;
}

}  // namespace platform
