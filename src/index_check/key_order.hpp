// Keys as dBASE orders them: character keys byte by byte, unsigned, over the
// compared length; numeric keys as the doubles their 8 bytes hold.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "index_check/table_check.hpp"
#include "index_format/byte_order.hpp"
#include "index_format/index_header.hpp"

namespace keyrake::check {

// The bytes an entry has for its key: the stride less the child page and
// the record number.
inline std::uint16_t key_room(const IndexHeader& header) {
    const std::uint16_t stride = header.entry_stride();
    return stride > 8 ? static_cast<std::uint16_t>(stride - 8) : 0;
}

// A character key length that leaves nothing to compare: damage of the
// header, and the keys are compared over the entry's room instead.
inline bool key_length_is_damaged(const IndexHeader& header) {
    return !header.numeric_keys() && header.key_length == 0;
}

// The key bytes an index compares: the header's key length for character
// keys, but never past the entry's end (stride less 8), and 8 for numbers.
inline std::uint16_t compared_key_length(const IndexHeader& header) {
    if (header.numeric_keys()) return NUMERIC_KEY_SIZE;
    if (key_length_is_damaged(header)) return key_room(header);
    return std::min(header.key_length, key_room(header));
}

// The key expression: the header's text up to its zero byte.
inline std::span<const std::uint8_t> key_expression(const IndexHeader& header) {
    const auto area = header.key_expression;
    const auto end = std::find(area.begin(), area.end(), std::uint8_t{0});
    return area.first(static_cast<std::size_t>(end - area.begin()));
}

inline IndexKeys index_keys(const IndexHeader& header) {
    return IndexKeys{
        .kind = header.numeric_keys() ? KeyKind::numeric : KeyKind::character,
        .key_length = compared_key_length(header),
        .unique = header.unique_flag != 0,
        .expression = key_expression(header),
    };
}

inline double numeric_key(std::span<const std::uint8_t> key) {
    return std::bit_cast<double>(get_u64le(key.data()));
}

// Negative, zero or positive as a sorts before, with or after b. Both hold
// the compared length of key bytes (8 for numbers). NaNs compare equal to
// everything: no order a writer could keep holds for them.
inline int compare_keys(KeyKind kind, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (kind == KeyKind::numeric) {
        const double x = numeric_key(a), y = numeric_key(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    const std::size_t n = std::min(a.size(), b.size());
    return n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
}

}  // namespace keyrake::check
