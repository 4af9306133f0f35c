// The headers of a SIx / Harbour .nsx file of many tags: the root header
// (page 0) with its tag list, and one tag header page per tag. Pages are
// 1024 bytes; every page pointer is a byte offset.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace keyrake::nsx {

inline constexpr std::size_t NSX_PAGE_SIZE = 1024;
inline constexpr std::size_t EXPRESSION_AREA = 256;
inline constexpr std::size_t TAG_NAME_AREA = 12;
inline constexpr std::size_t TAG_ENTRY_SIZE = 16;  // a name and its tag header's offset
inline constexpr std::uint8_t SIGNATURE = 'i';
inline constexpr std::uint8_t SIGNATURE_LARGE = 'I';
inline constexpr std::uint32_t NO_FREE_PAGE = 0xFFFFFFFF;

using NsxPageBytes = std::span<const std::uint8_t, NSX_PAGE_SIZE>;

namespace root_offset {
inline constexpr std::size_t signature = 0;
inline constexpr std::size_t flags = 1;
inline constexpr std::size_t tag_count = 2;
inline constexpr std::size_t version = 4;
inline constexpr std::size_t free_page = 6;
inline constexpr std::size_t file_size = 10;
inline constexpr std::size_t tag_list = 14;
}  // namespace root_offset

// The tags the root page's list has room for.
inline constexpr std::size_t MOST_TAGS = (NSX_PAGE_SIZE - root_offset::tag_list) / TAG_ENTRY_SIZE;

namespace tag_offset {
inline constexpr std::size_t signature = 0;
inline constexpr std::size_t flags = 1;
inline constexpr std::size_t root = 2;
inline constexpr std::size_t key_type = 6;
inline constexpr std::size_t key_size = 8;
inline constexpr std::size_t unique = 10;
inline constexpr std::size_t descend = 12;
inline constexpr std::size_t key_expression = 14;
inline constexpr std::size_t for_expression = 270;
}  // namespace tag_offset

// The key types a tag header names (bits of the u16 at 6).
namespace key_type {
inline constexpr std::uint16_t numeric = 0x0002;
inline constexpr std::uint16_t numeric_other = 0x0008;
inline constexpr std::uint16_t date = 0x0020;
inline constexpr std::uint16_t logical = 0x0080;
inline constexpr std::uint16_t character = 0x0400;
}  // namespace key_type

enum class KeyType { character, numeric, date, logical, unknown };

KeyType key_type_of(std::uint16_t type);
// "character", "numeric", "date", "logical", "unknown".
std::string_view key_type_name(KeyType type);

struct TagEntry {
    std::span<const std::uint8_t, TAG_NAME_AREA> name;
    std::uint32_t header;  // byte offset of the tag header page
};

struct NsxRootHeader {
    std::uint8_t signature;
    std::uint8_t flags;
    std::uint16_t tag_count;
    std::uint16_t version;
    std::uint32_t free_page;  // NO_FREE_PAGE for none
    std::uint32_t file_size;
    NsxPageBytes page;

    // Tag i of the list, for i below tags_listed().
    TagEntry tag(std::size_t i) const;
    // The tags the list holds: the count, or as many as the page has room for.
    std::size_t tags_listed() const { return tag_count < MOST_TAGS ? tag_count : MOST_TAGS; }
};

struct NsxTagHeader {
    std::uint8_t signature;
    std::uint8_t flags;
    std::uint32_t root;
    std::uint16_t key_type;
    std::uint16_t key_size;
    std::uint16_t unique;
    std::uint16_t descend;
    std::span<const std::uint8_t, EXPRESSION_AREA> key_expression;
    std::span<const std::uint8_t, EXPRESSION_AREA> for_expression;

    KeyType type() const { return key_type_of(key_type); }
};

NsxRootHeader decode_root_header(NsxPageBytes page);
NsxTagHeader decode_tag_header(NsxPageBytes page);

// Why these fields cannot be an .nsx root header's, or nothing when they can.
std::optional<std::string_view> root_header_fault(const NsxRootHeader& header);
// Why a tag header cannot be one, or nothing: its signature, a key size that
// leaves no room in a branch page, a root that is not a page.
std::optional<std::string_view> tag_header_fault(const NsxTagHeader& header);

// The text of an area, up to its first zero byte.
std::span<const std::uint8_t> area_text(std::span<const std::uint8_t> area);

}  // namespace keyrake::nsx
