// A page of an index file and the checked view through which its bytes are
// read. Pages are 512 bytes; page n starts at byte n * 512.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Some C libraries (WASI's, for one) define PAGE_SIZE in <limits.h> as the
// memory page size. Ours is the index file's page: with <limits.h> already
// in, the guard keeps it from coming back after this.
#undef PAGE_SIZE

#include "index_format/byte_order.hpp"

namespace keyrake {

inline constexpr std::size_t PAGE_SIZE = 512;

using PageBytes = std::span<const std::uint8_t, PAGE_SIZE>;

// Byte offset of a page. Page numbers use all 32 bits, so offsets need 41.
constexpr std::uint64_t page_offset(std::uint32_t page_number) {
    return static_cast<std::uint64_t>(page_number) * PAGE_SIZE;
}

// A read-only window onto one page. Every accessor takes an offset and a
// width and yields a value only when the whole field lies inside the page, so
// no caller can read past byte 511 whatever the file's fields say.
class PageView {
public:
    explicit constexpr PageView(PageBytes bytes) : bytes_(bytes) {}

    // The sub-range [offset, offset + length), or nothing when any of it
    // falls outside the page.
    // Offsets are taken in 64 bits: they come from the file's own fields
    // (count times stride) and may lie far beyond the page.
    constexpr std::optional<std::span<const std::uint8_t>> sub(std::uint64_t offset,
                                                               std::uint64_t length) const {
        if (offset > PAGE_SIZE || length > PAGE_SIZE - offset) return std::nullopt;
        return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    }

    constexpr std::optional<std::uint32_t> u32(std::uint64_t offset) const {
        auto field = sub(offset, 4);
        if (!field) return std::nullopt;
        return get_u32le(field->data());
    }

private:
    PageBytes bytes_;
};

}  // namespace keyrake
