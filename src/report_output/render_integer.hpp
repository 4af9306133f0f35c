// Integer conversions: %lx and %x (lowercase hexadecimal, no prefix, no
// leading zeros) and %d (decimal, a minus sign when negative).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace keyrake {

inline constexpr std::size_t HEX32_TEXT_MAX = 8;
inline constexpr std::size_t DEC16_TEXT_MAX = 6;  // -32768

// Two hexadecimal digits for every byte value, as one 16-bit unit whose
// first byte in memory is the high digit.
inline constexpr std::array<std::uint16_t, 256> HEX_PAIRS = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<std::uint16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        const auto high = static_cast<std::uint8_t>(digits[b >> 4]);
        const auto low = static_cast<std::uint8_t>(digits[b & 15]);
        // Byte order in memory: high digit first.
        t[b] = std::endian::native == std::endian::little
                   ? static_cast<std::uint16_t>(high | (low << 8))
                   : static_cast<std::uint16_t>((high << 8) | low);
    }
    return t;
}();

// Writes `value` in hexadecimal at `out`, which must have room for eight
// bytes (all eight may be written); returns the number of digits. All eight
// digits are looked up a byte at a time, most significant first, then the
// leading zeros are skipped by where the copy starts.
inline std::size_t render_hex(std::uint32_t value, char* out) {
    char text[8];
    std::memcpy(text + 0, &HEX_PAIRS[value >> 24], 2);
    std::memcpy(text + 2, &HEX_PAIRS[(value >> 16) & 0xffu], 2);
    std::memcpy(text + 4, &HEX_PAIRS[(value >> 8) & 0xffu], 2);
    std::memcpy(text + 6, &HEX_PAIRS[value & 0xffu], 2);
    const std::size_t digits = (static_cast<std::size_t>(std::bit_width(value | 1u)) + 3u) / 4u;
    std::memcpy(out, text + (8 - digits), digits);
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
