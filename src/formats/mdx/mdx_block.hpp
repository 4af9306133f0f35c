// A block of an .mdx tag's tree: u32 key count, a u32 the tools do not
// read, then items from byte 8, each a u32 (the record number in a leaf,
// the child's page in a branch) and the key, padded to the item length.
// The u32 after the last item is 0 in a leaf; in a branch it is one more
// child, the one after the last key. Every read is checked against the
// block's end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "index_format/byte_order.hpp"

namespace keyrake::mdx {

namespace block_offset {
inline constexpr std::size_t count = 0;
inline constexpr std::size_t field4 = 4;
inline constexpr std::size_t items = 8;
}  // namespace block_offset

struct MdxItem {
    std::uint32_t pointer;  // record (leaf) or child page (branch)
    std::span<const std::uint8_t> key;
};

class MdxBlock {
public:
    MdxBlock(std::span<const std::uint8_t> bytes, std::uint16_t item_length, std::uint16_t key_length)
        : bytes_(bytes), item_length_(item_length), key_length_(key_length) {}

    std::uint32_t key_count() const { return get_u32le(bytes_.data() + block_offset::count); }
    std::uint32_t field4() const { return get_u32le(bytes_.data() + block_offset::field4); }

    // Item i, or nothing when it does not lie in the block.
    std::optional<MdxItem> item(std::uint32_t i) const {
        const std::uint64_t at = block_offset::items + std::uint64_t{i} * item_length_;
        if (at + 4 + key_length_ > bytes_.size() || at + item_length_ > bytes_.size()) return std::nullopt;
        const std::size_t start = static_cast<std::size_t>(at);
        return MdxItem{get_u32le(bytes_.data() + start), bytes_.subspan(start + 4, key_length_)};
    }
    // The u32 after item count - 1: 0 in a leaf, the last child in a branch.
    std::optional<std::uint32_t> tail(std::uint32_t count) const {
        const std::uint64_t at = block_offset::items + std::uint64_t{count} * item_length_;
        if (at + 4 > bytes_.size()) return std::nullopt;
        return get_u32le(bytes_.data() + static_cast<std::size_t>(at));
    }
    // Child j of a branch: item j's pointer, or for j == count the tail.
    std::optional<std::uint32_t> child(std::uint32_t j, std::uint32_t count) const {
        if (j == count) return tail(count);
        const auto it = item(j);
        if (!it) return std::nullopt;
        return it->pointer;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint16_t item_length_;
    std::uint16_t key_length_;
};

}  // namespace keyrake::mdx
