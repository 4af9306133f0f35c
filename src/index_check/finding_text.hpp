// Each finding as one line of plain words, for a person: pages in hex as
// keyrake prints them (so "page 2b6" is found as PAGE NUM 2b6 in its
// report), entries by their 0-based position, records as RECNO() counts
// them, keys quoted with their trailing blanks dropped, numbers as decimals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "index_check/finding.hpp"
#include "index_format/node_page.hpp"

namespace keyrake::check {

// What the lines need to know of the files besides the finding.
struct TextContext {
    KeyKind kind = KeyKind::character;
    std::uint16_t stride = 0;
    std::uint16_t key_length = 0;  // the bytes compared
    std::optional<std::uint32_t> table_records;
};

// The line, without its line end.
std::string finding_line(const Finding& finding, const TextContext& context);

// The key as the lines show it: "TEXT" or a plain decimal.
std::string key_text(std::span<const std::uint8_t> key, KeyKind kind);

}  // namespace keyrake::check
