// An array of plain items from malloc, owned: the record checks' slots and
// bounded lists. Not new (std::nothrow): the C++ library's nothrow new
// throws and catches inside, and with so little memory that not even the
// exception can be made it ends the program instead of giving null.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace keyrake::check {

template <typename T>
class HeapArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "the items are bytes from malloc, never constructed or destroyed one by one");

public:
    HeapArray() = default;

    // `count` items, every byte zero (the value of an item whose members
    // all start at zero), or false with nothing held when there is no memory.
    bool allocate_zeroed(std::size_t count) {
        items_.reset(count == 0 ? nullptr : static_cast<T*>(std::calloc(count, sizeof(T))));
        return count == 0 || items_ != nullptr;
    }
    // `count` items whose bytes are written before they are read.
    bool allocate(std::size_t count) {
        if (count != 0 && count > static_cast<std::size_t>(-1) / sizeof(T)) {
            items_.reset();
            return false;
        }
        items_.reset(count == 0 ? nullptr : static_cast<T*>(std::malloc(count * sizeof(T))));
        return count == 0 || items_ != nullptr;
    }

    explicit operator bool() const { return items_ != nullptr; }
    T* get() const { return items_.get(); }
    T& operator[](std::size_t i) const { return items_.get()[i]; }

private:
    struct Free {
        void operator()(T* items) const { std::free(items); }
    };
    std::unique_ptr<T, Free> items_;
};

}  // namespace keyrake::check
