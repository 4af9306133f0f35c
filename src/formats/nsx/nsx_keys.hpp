// Key values as an .nsx holds them: character and logical keys as their
// bytes (filled with blanks), numbers and dates (the Julian day) as an
// 8-byte big-endian double whose byte order is the order of the values:
// the sign bit set for a value at or above zero, every bit inverted for a
// negative one (filled with zero bytes).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "formats/nsx/nsx_header.hpp"

namespace keyrake::nsx {

inline constexpr std::size_t ORDERED_DOUBLE_SIZE = 8;

// The byte a key's run-length coded tail is filled with.
constexpr std::uint8_t fill_byte(KeyType type) {
    return type == KeyType::numeric || type == KeyType::date ? 0x00 : ' ';
}

constexpr bool binary_key(KeyType type) { return type == KeyType::numeric || type == KeyType::date; }

// The plain IEEE bits of an ordered double's 8 bytes.
inline std::uint64_t ordered_double_bits(std::span<const std::uint8_t> key) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < ORDERED_DOUBLE_SIZE; ++i) bits = (bits << 8) | key[i];
    return (bits & 0x8000000000000000u) != 0 ? bits & ~0x8000000000000000u : ~bits;
}

inline double ordered_double(std::span<const std::uint8_t> key) {
    const std::uint64_t bits = ordered_double_bits(key);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The calendar date of Julian day `day` as YYYYMMDD, when it is a whole day
// of years 1 to 9999; nothing otherwise.
std::optional<std::uint32_t> julian_date(double day);

// Writes `bytes` as lowercase hexadecimal digits, two a byte, and returns the count written.
std::size_t hex_text(std::span<const std::uint8_t> bytes, char* out);

}  // namespace keyrake::nsx
