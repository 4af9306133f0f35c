// A node page of the B-tree: a 32-bit key count at byte 0, then key entries
// one stride apart from byte 4, then one trailing child pointer.
//
//   entry i at 4 + i * stride:  +0 left_page (u32)  +4 record_number (u32)
//                               +8 key bytes (text, or a little-endian double)
//   trailing pointer at 4 + key_count * stride
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "index_format/page.hpp"

namespace keyrake {

// The most bytes of a character key that are shown.
inline constexpr std::size_t KEY_TEXT_WIDTH = 10;
inline constexpr std::size_t NUMERIC_KEY_SIZE = 8;

// No page holds more keys than this at any stride of 4 or more:
// 4 + 126 * 4 + 4 = 512. Larger counts only arise from damage.
inline constexpr std::uint32_t MAX_KEYS_IN_PAGE = 126;

namespace node_offset {
inline constexpr std::uint64_t key_count = 0;
inline constexpr std::uint64_t first_entry = 4;
inline constexpr std::uint64_t left_page = 0;
inline constexpr std::uint64_t record_number = 4;
inline constexpr std::uint64_t key_bytes = 8;
}  // namespace node_offset

enum class KeyKind { character, numeric };

struct KeyEntry {
    std::uint32_t left_page;
    std::uint32_t record_number;
    // The shown bytes of the key: the KEY_TEXT_WIDTH-byte text window of a
    // character key (shorter where a zero byte ends it at the page's end),
    // or the 8 bytes of a numeric one.
    std::span<const std::uint8_t> key;
    KeyKind kind;
};

class NodePage {
public:
    NodePage(PageBytes bytes, std::uint16_t stride, KeyKind kind)
        : view_(bytes), stride_(stride), kind_(kind) {}

    std::uint32_t key_count() const { return *view_.u32(node_offset::key_count); }

    // The count is compared as a signed 32-bit number.
    bool count_is_negative() const { return key_count() >= 0x80000000u; }

    // Entries listed: none when the count is zero or below.
    std::uint32_t listed_count() const { return count_is_negative() ? 0 : key_count(); }

    // Entry i, or nothing when any byte shown of it lies outside the page.
    // A character key's shown bytes end at a zero byte or after ten, so its
    // `key` may be shorter than ten bytes at the end of the page.
    std::optional<KeyEntry> entry(std::uint32_t i) const;

    // Child pointer j: entry j's left page, or the trailing pointer when j is
    // the count. Nothing when it lies outside the page.
    std::optional<std::uint32_t> child_pointer(std::uint32_t j) const {
        return view_.u32(entry_offset(j) + node_offset::left_page);
    }

    // The first `length` key bytes of entry i as the page holds them, or
    // nothing when any of them lies outside the page.
    std::optional<std::span<const std::uint8_t>> key_bytes(std::uint32_t i,
                                                           std::uint64_t length) const {
        return view_.sub(entry_offset(i) + node_offset::key_bytes, length);
    }

    // Entry i's record number, or nothing when it lies outside the page.
    std::optional<std::uint32_t> record_number(std::uint32_t i) const {
        return view_.u32(entry_offset(i) + node_offset::record_number);
    }

private:
    std::uint64_t entry_offset(std::uint32_t i) const {
        return node_offset::first_entry + static_cast<std::uint64_t>(i) * stride_;
    }
    std::uint64_t shown_key_size() const {
        return kind_ == KeyKind::numeric ? NUMERIC_KEY_SIZE : KEY_TEXT_WIDTH;
    }

    PageView view_;
    std::uint16_t stride_;
    KeyKind kind_;
};

}  // namespace keyrake
