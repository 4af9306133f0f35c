// One page buffer per level of the walk, obtained the first time the walk
// reaches that level and kept for the rest of it: memory follows the depth
// of the tree, never its size, and a wide tree costs no allocation per
// page. Each format's pages have their own size (512 bytes for .ndx).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "index_format/page.hpp"
#include "page_walk/walk_outcome.hpp"

namespace keyrake {

using PageBuffer = std::unique_ptr<std::uint8_t[]>;
// Gives a buffer of the walk's page size, or null when there is no memory.
using PageAllocator = PageBuffer (*)();

template <std::size_t Size = PAGE_SIZE>
PageBuffer allocate_page_buffer() {
    return PageBuffer(new (std::nothrow) std::uint8_t[Size]);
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
