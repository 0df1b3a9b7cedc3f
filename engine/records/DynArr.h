#pragma once
// Shared, counted dynamic array: copies share the elements, so a record that the
// application copies from the engine sees every later write of the engine without
// another call. The array carries its length; an empty array holds no storage.
//
// The storage and its count live in the platform library, not in the module that
// made the array: a program may drop the last copy after it has unloaded the engine,
// and then only its own code and the platform's may run.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "platform/SharedBlock.h"

namespace strovel {

template <class T>
class TDynArr {
    static_assert(alignof(T) <= alignof(std::max_align_t), "shared blocks are aligned like malloc");

public:
    TDynArr() = default;
    explicit TDynArr(std::size_t length) {
        if (!length) return;
        T* p = allocate(length);
        try {
            std::uninitialized_value_construct_n(p, length);
        } catch (...) {
            platform::sharedBlockFree(p);
            throw;
        }
        adopt(p, length);
    }
    TDynArr(std::initializer_list<T> values) {
        if (!values.size()) return;
        T* p = allocate(values.size());
        try {
            std::uninitialized_copy(values.begin(), values.end(), p);
        } catch (...) {
            platform::sharedBlockFree(p);
            throw;
        }
        adopt(p, values.size());
    }
    TDynArr(const TDynArr& other) noexcept : data_(other.data_), size_(other.size_) {
        platform::sharedBlockRetain(data_);
    }
    TDynArr(TDynArr&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    TDynArr& operator=(const TDynArr& other) noexcept {
        TDynArr copy(other);
        swap(copy);
        return *this;
    }
    TDynArr& operator=(TDynArr&& other) noexcept {
        TDynArr moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~TDynArr() { release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Elements are shared: a const array still hands out writable elements,
    // exactly like the reference-counted arrays the records stand for.
    T& operator[](std::size_t i) const { return data_[i]; }
    T* data() const { return data_; }
    T* begin() const { return data_; }
    T* end() const { return data_ + size_; }
    std::span<T> span() const { return {data_, size_}; }

    // New storage of `length` elements holding the old ones that fit; other holders
    // keep the old storage.
    void setLength(std::size_t length) {
        TDynArr fresh(length);
        std::copy_n(data_, std::min(length, size_), fresh.data_);
        swap(fresh);
    }

    bool sharesWith(const TDynArr& other) const { return data_ == other.data_; }
    long useCount() const { return platform::sharedBlockCount(data_); }

private:
    static T* allocate(std::size_t length) {
        if (length > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(platform::sharedBlockAllocate(length * sizeof(T)));
    }
    void adopt(T* p, std::size_t length) {
        data_ = p;
        size_ = length;
    }
    void swap(TDynArr& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }
    void release() noexcept {
        if (platform::sharedBlockRelease(data_)) {
            std::destroy_n(data_, size_);
            platform::sharedBlockFree(data_);
        }
        data_ = nullptr;
        size_ = 0;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
};

using TDynArrDbl = TDynArr<double>;

}  // namespace strovel
