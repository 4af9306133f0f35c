// The header page (page 0) of a dBASE III index file.
#pragma once

#include <cstdint>
#include <span>

#include "index_format/page.hpp"

namespace keyrake {

// Offsets of the header fields the tool reads, in file order.
namespace header_offset {
inline constexpr std::size_t root_page = 0;
inline constexpr std::size_t total_pages = 4;
inline constexpr std::size_t key_length = 12;
inline constexpr std::size_t max_keys = 14;
inline constexpr std::size_t key_type = 16;
inline constexpr std::size_t key_record_size = 18;
inline constexpr std::size_t unique_flag = 23;
inline constexpr std::size_t key_expression = 24;
}  // namespace header_offset

// The area of the key expression runs to the end of the header page.
inline constexpr std::size_t KEY_EXPRESSION_AREA = PAGE_SIZE - header_offset::key_expression;

struct IndexHeader {
    std::uint32_t root_page;
    std::uint32_t total_pages;
    std::uint16_t key_length;
    std::uint16_t max_keys;
    std::uint16_t key_type;
    std::uint32_t key_record_size;
    std::int8_t unique_flag;
    // All 488 bytes of the key expression area; the expression ends at the
    // first zero byte, or at the end of the area when there is none.
    std::span<const std::uint8_t, KEY_EXPRESSION_AREA> key_expression;

    bool numeric_keys() const { return key_type != 0; }
    // Entries sit at the low 16 bits of the record size apart; the high bits
    // are printed but do not move anything.
    std::uint16_t entry_stride() const { return static_cast<std::uint16_t>(key_record_size); }
};

// Decodes the header's fields. Nothing is validated: every value is shown as
// the file holds it. The key expression refers into `page`.
IndexHeader decode_header(PageBytes page);

}  // namespace keyrake
