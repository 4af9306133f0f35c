// Integer conversions: %lx and %x (lowercase hexadecimal, no prefix, no
// leading zeros) and %d (decimal, a minus sign when negative).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace keyrake {

inline constexpr std::size_t HEX32_TEXT_MAX = 8;
inline constexpr std::size_t DEC16_TEXT_MAX = 6;  // -32768

inline constexpr char HEX_DIGITS[] = "0123456789abcdef";

// Writes `value` in hexadecimal at `out`; returns the number of digits.
inline std::size_t render_hex(std::uint32_t value, char* out) {
    const std::size_t digits = (std::bit_width(value | 1u) + 3u) / 4u;
    for (std::size_t i = digits; i-- > 0;) {
        out[i] = HEX_DIGITS[value & 0xfu];
        value >>= 4;
    }
    return digits;
}

// Writes `value` in decimal at `out`; returns the number of characters.
inline std::size_t render_decimal(std::int16_t value, char* out) {
    std::size_t n = 0;
    if (value < 0) out[n++] = '-';
    // The magnitude of -32768 does not fit in 16 bits; widen first.
    unsigned magnitude = static_cast<unsigned>(value < 0 ? -static_cast<int>(value) : value);
    char digits[5];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) out[n++] = digits[--count];
    return n;
}

}  // namespace keyrake
