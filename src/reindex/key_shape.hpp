// The shape of an index's keys as dBASE's INDEX ON decides it from the key
// expression: character keys of the expression's width, or numeric keys
// (numbers, and a date as its Julian day) of 8 bytes; and from the key
// length, the entry size and the keys a page holds.
#pragma once

#include <cstdint>
#include <string>

#include "index_format/page.hpp"
#include "table_format/key_expression.hpp"

namespace keyrake::reindex {

inline constexpr std::uint16_t NUMERIC_KEY_LENGTH = 8;
// Room for entries in a page: all of it but the key count.
inline constexpr std::size_t ENTRY_ROOM = PAGE_SIZE - 4;

struct KeyShape {
    bool numeric = false;
    std::uint16_t key_length = 0;
    std::uint16_t entry_size = 0;  // key length + 8, rounded up to 4
    std::uint16_t max_keys = 0;    // entries that fit in ENTRY_ROOM
};

// The shape for keys of `key_length` bytes; the reason a page cannot hold
// such keys, or "" when it can. A page must hold two keys and, when full,
// the pointer after its last entry.
std::string shape_for(bool numeric, std::size_t key_length, KeyShape& shape);

// The shape of `expression`'s keys, its character width that of the
// result it holds (evaluated on a record); the reason it gives no keys, or "".
std::string shape_of(const table::KeyExpression& expression, KeyShape& shape);

}  // namespace keyrake::reindex
