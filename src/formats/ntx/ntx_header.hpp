// The header page of a Clipper .ntx index (the first 1024 bytes): one
// index per file, its pages 1024 bytes, every page pointer a byte offset.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace keyrake::ntx {

inline constexpr std::size_t NTX_PAGE_SIZE = 1024;
inline constexpr std::size_t EXPRESSION_AREA = 256;
inline constexpr std::size_t TAG_NAME_AREA = 12;

using NtxPageBytes = std::span<const std::uint8_t, NTX_PAGE_SIZE>;

namespace header_offset {
inline constexpr std::size_t signature = 0;
inline constexpr std::size_t version = 2;
inline constexpr std::size_t root = 4;
inline constexpr std::size_t free_page = 8;
inline constexpr std::size_t item_size = 12;
inline constexpr std::size_t key_length = 14;
inline constexpr std::size_t key_decimals = 16;
inline constexpr std::size_t max_items = 18;
inline constexpr std::size_t half_page = 20;
inline constexpr std::size_t key_expression = 22;
inline constexpr std::size_t unique = 278;
inline constexpr std::size_t descending = 280;
inline constexpr std::size_t for_expression = 282;
inline constexpr std::size_t tag_name = 538;
}  // namespace header_offset

// Bit 0 of the signature: the index has a FOR condition.
inline constexpr std::uint16_t SIGNATURE_HAS_FOR = 0x0001;

struct NtxHeader {
    std::uint16_t signature;
    std::uint16_t version;
    std::uint32_t root;       // byte offset of the root page
    std::uint32_t free_page;  // byte offset of the first free page, 0 for none
    std::uint16_t item_size;  // key length + 8
    std::uint16_t key_length;
    std::uint16_t key_decimals;
    std::uint16_t max_items;  // keys a page holds at most
    std::uint16_t half_page;  // max_items / 2
    std::uint8_t unique;
    std::uint8_t descending;
    // The areas as the page holds them; each text ends at its first zero
    // byte, or at the end of its area.
    std::span<const std::uint8_t, EXPRESSION_AREA> key_expression;
    std::span<const std::uint8_t, EXPRESSION_AREA> for_expression;
    std::span<const std::uint8_t, TAG_NAME_AREA> tag_name;

    // Slots in a page's table: one per key and one for the right-most child.
    std::uint32_t slots() const { return std::uint32_t{max_items} + 1; }
};

NtxHeader decode_header(NtxPageBytes page);

// Why these fields cannot be an .ntx header's, or nothing when they can:
// items that are not a key and two pointers, a page whose slot table and
// items do not fit, a root that is not a page.
std::optional<std::string_view> header_fault(const NtxHeader& header);

// The text of an area, up to its first zero byte.
std::span<const std::uint8_t> area_text(std::span<const std::uint8_t> area);

}  // namespace keyrake::ntx
