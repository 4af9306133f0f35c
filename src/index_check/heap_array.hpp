// An array of plain items from the C allocator, owned: the record checks'
// slots and bounded lists. Not new (std::nothrow): the C++ library's
// nothrow new throws and catches inside, and with so little memory that not
// even the exception can be made it ends the program instead of giving null.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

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
        if (too_many(count)) return false;
        if (count * sizeof(T) >= LARGE_PAGE) {
            items_.reset(static_cast<T*>(allocate_in_large_pages(count * sizeof(T))));
            if (items_) return true;
        }
        items_.reset(count == 0 ? nullptr : static_cast<T*>(std::calloc(count, sizeof(T))));
        return count == 0 || items_ != nullptr;
    }
    // `count` items whose bytes are written before they are read.
    bool allocate(std::size_t count) {
        if (too_many(count)) return false;
        items_.reset(count == 0 ? nullptr : static_cast<T*>(std::malloc(count * sizeof(T))));
        return count == 0 || items_ != nullptr;
    }

    explicit operator bool() const { return items_ != nullptr; }
    T* get() const { return items_.get(); }
    T& operator[](std::size_t i) const { return items_.get()[i]; }

private:
    static constexpr std::size_t LARGE_PAGE = 2 * 1024 * 1024;

    // More items than bytes can number: refused, with nothing held.
    bool too_many(std::size_t count) {
        if (count <= static_cast<std::size_t>(-1) / sizeof(T)) return false;
        items_.reset();
        return true;
    }

    // A large array written all over in no order (a record's slot as its
    // entry comes) faults once for each 4 KiB page, twice where a read comes
    // first; in 2 MiB pages, where the system has them, it faults a few
    // times in all. Null where there are none or no memory.
    static void* allocate_in_large_pages([[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(MADV_HUGEPAGE)
        void* p = nullptr;
        if (posix_memalign(&p, LARGE_PAGE, bytes) != 0) return nullptr;
        if (madvise(p, bytes, MADV_HUGEPAGE) != 0) {
            std::free(p);
            return nullptr;
        }
        std::memset(p, 0, bytes);  // memory used before may come back
        return p;
#else
        return nullptr;
#endif
    }

    struct Free {
        void operator()(T* items) const { std::free(items); }
    };
    std::unique_ptr<T, Free> items_;
};

}  // namespace keyrake::check
