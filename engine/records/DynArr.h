#pragma once
// Shared, counted dynamic array: copies share the elements, so a record that the
// application copies from the engine sees every later write of the engine without
// another call. The array carries its length; an empty array holds no storage.
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace strovel {

template <class T>
class TDynArr {
public:
    TDynArr() = default;
    explicit TDynArr(std::size_t length) {
        if (length) data_ = std::make_shared<std::vector<T>>(length);
    }
    TDynArr(std::initializer_list<T> values) {
        if (values.size()) data_ = std::make_shared<std::vector<T>>(values);
    }

    std::size_t size() const { return data_ ? data_->size() : 0; }
    bool empty() const { return size() == 0; }

    // Elements are shared: a const array still hands out writable elements,
    // exactly like the reference-counted arrays the records stand for.
    T& operator[](std::size_t i) const { return (*data_)[i]; }
    T* data() const { return data_ ? data_->data() : nullptr; }
    T* begin() const { return data(); }
    T* end() const { return data() + size(); }
    std::span<T> span() const { return {data(), size()}; }

    // New storage of `length` elements holding the old ones that fit; other holders
    // keep the old storage.
    void setLength(std::size_t length) {
        if (length == 0) {
            data_.reset();
            return;
        }
        auto fresh = std::make_shared<std::vector<T>>(length);
        for (std::size_t i = 0; i < std::min(length, size()); ++i) (*fresh)[i] = (*data_)[i];
        data_ = std::move(fresh);
    }

    bool sharesWith(const TDynArr& other) const { return data_ == other.data_; }
    long useCount() const { return data_.use_count(); }

private:
    std::shared_ptr<std::vector<T>> data_;
};

using TDynArrDbl = TDynArr<double>;

}  // namespace strovel
