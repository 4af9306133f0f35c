// A block of an .mdx tag's tree: u32 key count, a u32 the tools do not
// read, then items from byte 8, each a u32 (the record number in a leaf,
// the child's page in a branch) and the key, padded to the item length.
// The u32 after the last item is 0 in a leaf; in a branch it is one more
// child, the one after the last key. Every read is checked against the
// block's end.
#pragma once

#include <cassert>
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

// Items 0 to count - 1 of a block and the u32 after them, checked once to
// lie in the block, so that a loop over them reads each with no test.
class MdxSoundItems {
public:
    std::uint32_t count() const { return count_; }
    MdxItem item(std::uint32_t i) const {
        assert(i < count_);
        const std::uint8_t* at = checked_.data() + block_offset::items + std::size_t{i} * item_length_;
        return MdxItem{get_u32le(at), std::span<const std::uint8_t>(at + 4, key_length_)};
    }

private:
    friend class MdxBlock;
    MdxSoundItems(std::span<const std::uint8_t> checked, std::uint16_t item_length, std::uint16_t key_length,
                  std::uint32_t count)
        : checked_(checked), item_length_(item_length), key_length_(key_length), count_(count) {}

    std::span<const std::uint8_t> checked_;
    std::uint16_t item_length_;
    std::uint16_t key_length_;
    std::uint32_t count_;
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
    // Items 0 to count - 1, when all of them and the u32 after them lie in
    // the block: items lie further in as they go, so the last and the
    // tail answer for all.
    std::optional<MdxSoundItems> sound_items(std::uint32_t count) const {
        if (!tail(count) || (count > 0 && !item(count - 1))) return std::nullopt;
        return MdxSoundItems(bytes_, item_length_, key_length_, count);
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
