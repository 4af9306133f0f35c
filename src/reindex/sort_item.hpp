// A key and its record as the sort holds them: bytes whose order, compared
// as unsigned bytes, is the index's order. A character key is its bytes; a
// numeric key its double turned so that the bytes order as the numbers do
// (-0 as +0); then the record number, most significant byte first, so that
// equal keys keep their records in order.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "reindex/key_shape.hpp"

namespace keyrake::reindex {

inline constexpr std::size_t RECORD_BYTES = 4;

inline std::size_t item_key_size(const KeyShape& shape) { return shape.key_length; }
inline std::size_t item_size(const KeyShape& shape) { return shape.key_length + RECORD_BYTES; }

inline std::uint64_t ordered_bits(double value) {
    if (value == 0) value = 0;
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

inline std::uint64_t bits_of_ordered(std::uint64_t ordered) {
    return (ordered >> 63) != 0 ? ordered & ~(std::uint64_t{1} << 63) : ~ordered;
}

inline void put_u32be(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

inline std::uint32_t get_u32be(const std::uint8_t* at) {
    return (static_cast<std::uint32_t>(at[0]) << 24) | (static_cast<std::uint32_t>(at[1]) << 16) |
           (static_cast<std::uint32_t>(at[2]) << 8) | at[3];
}

inline void numeric_item(double value, std::uint32_t record, std::uint8_t* item) {
    const std::uint64_t ordered = ordered_bits(value);
    for (int i = 0; i < 8; ++i) item[i] = static_cast<std::uint8_t>(ordered >> (56 - 8 * i));
    put_u32be(item + 8, record);
}

inline std::uint32_t item_record(const KeyShape& shape, const std::uint8_t* item) {
    return get_u32be(item + shape.key_length);
}

// The key bytes a page stores for the item: the character key as it is,
// the double little-endian.
inline void stored_key(const KeyShape& shape, const std::uint8_t* item, std::uint8_t* key) {
    if (!shape.numeric) {
        std::memcpy(key, item, shape.key_length);
        return;
    }
    std::uint64_t ordered = 0;
    for (int i = 0; i < 8; ++i) ordered = (ordered << 8) | item[i];
    const std::uint64_t bits = bits_of_ordered(ordered);
    for (int i = 0; i < 8; ++i) key[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace keyrake::reindex
