// Integer conversions: %lx and %x (lowercase hexadecimal, no prefix, no
// leading zeros) and %d (decimal, a minus sign when negative).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace keyrake {

inline constexpr std::size_t HEX32_TEXT_MAX = 8;
inline constexpr std::size_t DEC16_TEXT_MAX = 6;  // -32768

constexpr std::uint64_t reverse_bytes(std::uint64_t x) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_bswap64(x);
#else
    std::uint64_t reversed = 0;
    for (int i = 0; i < 8; ++i) reversed = (reversed << 8) | ((x >> (8 * i)) & 0xffu);
    return reversed;
#endif
}

// Writes `value` in hexadecimal at `out`, which must have room for eight
// bytes (all eight may be written); returns the number of digits. Branch
// free: the nibbles are spread one to a byte and turned into digits all at
// once, most significant first.
inline std::size_t render_hex(std::uint32_t value, char* out) {
    std::uint64_t x = value;
    x = ((x & 0xffff0000u) << 16) | (x & 0x0000ffffu);
    x = ((x & 0x0000ff000000ff00u) << 8) | (x & 0x000000ff000000ffu);
    x = ((x & 0x00f000f000f000f0u) << 4) | (x & 0x000f000f000f000fu);
    // Now byte i holds nibble i, least significant first. Nibbles above 9
    // get 'a' - '0' - 10 more on top of '0'.
    const std::uint64_t above_nine = ((x + 0x0606060606060606u) >> 4) & 0x0101010101010101u;
    x += 0x3030303030303030u + above_nine * ('a' - '0' - 10);
    const std::size_t digits = (static_cast<std::size_t>(std::bit_width(value | 1u)) + 3u) / 4u;
    // Reverse the bytes (most significant nibble first), then drop the
    // leading zeros by a shift in the register: storing the eight bytes and
    // reloading from an offset would stall on store forwarding.
    const std::uint64_t reversed = reverse_bytes(x);
    const std::uint64_t shown = reversed >> (8 * (8 - digits));
    for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<char>(shown >> (8 * i));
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
