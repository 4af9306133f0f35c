// One page buffer per level of the walk, obtained the first time the walk
// reaches that level and kept for the rest of it: memory follows the depth
// of the tree, never its size, and a wide tree costs no allocation per
// page. Each format's pages have their own size (512 bytes for .ndx).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "index_format/page.hpp"
#include "page_walk/walk_outcome.hpp"

namespace keyrake {

// Page buffers come from malloc, not from new (std::nothrow): the C++
// library's nothrow new throws and catches inside, and with so little
// memory that not even the exception could be made it ends the program.
struct FreePageBuffer {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};
using PageBuffer = std::unique_ptr<std::uint8_t[], FreePageBuffer>;
// Gives a buffer of the walk's page size, or null when there is no memory.
using PageAllocator = PageBuffer (*)();

template <std::size_t Size = PAGE_SIZE>
PageBuffer allocate_page_buffer() {
    return PageBuffer(static_cast<std::uint8_t*>(std::malloc(Size)));
}

template <std::size_t Size = PAGE_SIZE>
class PageBuffers {
public:
    explicit PageBuffers(PageAllocator allocate = allocate_page_buffer<Size>) : allocate_(allocate) {}

    // The buffer of level `depth` (< MAX_DEPTH), or nothing when there is no
    // memory for it.
    std::optional<std::span<std::uint8_t, Size>> at(unsigned depth) {
        if (depth >= MAX_DEPTH) return std::nullopt;
        PageBuffer& buffer = buffers_[depth];
        if (!buffer) buffer = allocate_();
        if (!buffer) return std::nullopt;
        return std::span<std::uint8_t, Size>(buffer.get(), Size);
    }

private:
    PageAllocator allocate_;
    std::array<PageBuffer, MAX_DEPTH> buffers_{};
};

}  // namespace keyrake
