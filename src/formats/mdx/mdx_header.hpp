// The header of a dBASE IV production index (.mdx): the file header in
// page 0, the tag table from byte 544, and each tag's header block. Pages
// are 512 bytes and every pointer is a page number; a block, the unit of
// the trees, is the header's pages per block of them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace keyrake::mdx {

inline constexpr std::size_t MDX_PAGE = 512;
// Page 0 and the tag table fill the first four pages; blocks follow them.
inline constexpr std::uint32_t FIRST_BLOCK_PAGE = 4;
inline constexpr std::size_t TAG_TABLE = 544;
inline constexpr std::size_t TAG_ENTRY = 32;
// The table ends where the first block begins: 47 entries at most.
inline constexpr std::size_t MOST_TAGS = (FIRST_BLOCK_PAGE * MDX_PAGE - TAG_TABLE) / TAG_ENTRY;
inline constexpr std::size_t HEAD_BYTES = FIRST_BLOCK_PAGE * MDX_PAGE;
inline constexpr std::size_t TAG_HEADER_BYTES = MDX_PAGE;
inline constexpr std::size_t EXPRESSION_AREA = 220;

using HeadBytes = std::span<const std::uint8_t, HEAD_BYTES>;
using TagHeaderBytes = std::span<const std::uint8_t, TAG_HEADER_BYTES>;

struct Date {
    std::uint8_t year;  // since 1900
    std::uint8_t month;
    std::uint8_t day;
};

struct MdxFileHeader {
    std::uint8_t version;
    Date created;
    std::span<const std::uint8_t, 16> table_name;
    std::uint16_t block_pages;  // pages per block
    std::uint16_t block_bytes;  // the block's size in bytes
    std::uint8_t production;
    std::uint8_t tag_slots;
    std::uint8_t tag_entry_length;
    std::uint16_t tags;         // tags in use
    std::uint32_t pages;        // the file's size in pages
    std::uint32_t first_free;   // first free page, 0 for none
    std::uint32_t free_blocks;
    Date updated;
};

// One entry of the tag table. The three threads make the tags a binary
// tree of their names: each the 1-based place of another entry, 0 for none.
struct TagEntry {
    std::uint32_t header_page;
    std::span<const std::uint8_t, 11> name;
    std::uint8_t key_format;
    std::uint8_t left;
    std::uint8_t right;
    std::uint8_t back;
    std::uint8_t byte19;
    std::uint8_t key_type;
};

// Key format bits, in the tag header as in its entry.
inline constexpr std::uint8_t FORMAT_DESCENDING = 0x08;
inline constexpr std::uint8_t FORMAT_FIELDS = 0x10;
inline constexpr std::uint8_t FORMAT_UNIQUE = 0x40;

struct TagHeader {
    std::uint32_t root;          // page of the root block
    std::uint32_t field4;        // dBASE writes 2 here, TDbf the tag's pages
    std::uint8_t key_format;
    std::uint8_t key_type;       // 'C', 'N' or 'D'
    std::uint8_t byte11;
    std::uint16_t key_length;
    std::uint16_t max_keys;      // keys a block holds at most
    std::uint16_t secondary_type;
    std::uint16_t item_length;   // 4 + key length, rounded up to 4
    std::uint8_t serial;
    std::uint8_t unique;
    std::span<const std::uint8_t, EXPRESSION_AREA> expression;
    std::uint32_t first_leaf;
    std::uint32_t last_leaf;

    bool descending() const { return (key_format & FORMAT_DESCENDING) != 0; }
    bool is_unique() const { return (key_format & FORMAT_UNIQUE) != 0 || unique != 0; }
};

MdxFileHeader decode_file_header(HeadBytes head);
// Entry i of the table, i below MOST_TAGS.
TagEntry decode_tag_entry(HeadBytes head, std::size_t i);
TagHeader decode_tag_header(TagHeaderBytes bytes);

// Why these fields cannot be an .mdx file header's, or nothing.
std::optional<std::string_view> header_fault(const MdxFileHeader& header);
// Why a tag header's fields cannot be one's, for the file's blocks.
std::optional<std::string_view> tag_header_fault(const TagHeader& tag, const MdxFileHeader& file);

// The text of an area, up to its first zero byte.
std::span<const std::uint8_t> area_text(std::span<const std::uint8_t> area);
// A name as the tag table holds it, up to its first zero byte, trailing blanks dropped.
std::span<const std::uint8_t> name_text(std::span<const std::uint8_t> area);

}  // namespace keyrake::mdx
