#pragma once
// Counted storage for the arrays that the program and its run-time modules share.
// Allocation, counting and release are compiled into this library only, so the last
// holder of a block can drop it after the module that allocated it is unloaded: no
// code or table of that module is needed to free it.
#include <cstddef>

namespace platform {

// Storage for `bytes` bytes, aligned for any fundamental type, with a count of 1.
// Throws std::bad_alloc when the storage cannot be had.
void* sharedBlockAllocate(std::size_t bytes);
// One more holder of `block`.
void sharedBlockRetain(void* block) noexcept;
// One holder less; true when that was the last one: the caller then ends the
// lifetime of what it built in the block and hands it to sharedBlockFree.
bool sharedBlockRelease(void* block) noexcept;
// Frees a block whose count has reached 0 (or that was never handed out).
void sharedBlockFree(void* block) noexcept;
// Current number of holders.
long sharedBlockCount(const void* block) noexcept;

}  // namespace platform
