// A list of at most a fixed number of items, taken whole from the heap when
// the first item comes, without exceptions: when there is no memory for it,
// or it is full, an item is not kept. The record checks keep what only
// sharpens a finding in such lists, so that a lack of memory keeps less
// rather than ending the check (the web module is built without
// exceptions).
#pragma once

#include <cstddef>

#include "index_check/heap_array.hpp"

namespace keyrake::check {

template <typename T>
class BoundedList {
public:
    explicit BoundedList(std::size_t most) : most_(most) {}

    // False when the item was not kept.
    bool push(const T& item) {
        if (size_ == most_ || !take_room()) return false;
        items_[size_++] = item;
        return true;
    }
    // Room for `count` items at the end, as a pointer to the first of them;
    // null when they are not all kept.
    T* push_room(std::size_t count) {
        if (most_ - size_ < count || !take_room()) return nullptr;
        T* at = items_.get() + size_;
        size_ += count;
        return at;
    }

    std::size_t size() const { return size_; }
    T* begin() { return items_.get(); }
    T* end() { return items_.get() + size_; }
    const T* begin() const { return items_.get(); }
    const T* end() const { return items_.get() + size_; }
    const T& operator[](std::size_t i) const { return items_[i]; }

private:
    bool take_room() {
        if (!items_) items_.allocate(most_);
        return static_cast<bool>(items_);
    }

    HeapArray<T> items_;
    std::size_t most_;
    std::size_t size_ = 0;
};

}  // namespace keyrake::check
