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

// Two hexadecimal digits for every byte value: the high digit in the low
// byte of the unit, so that units placed at rising significance read in
// printing order.
inline constexpr std::array<std::uint16_t, 256> HEX_PAIRS = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<std::uint16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        t[b] = static_cast<std::uint16_t>(static_cast<unsigned char>(digits[b >> 4]) |
                                          (static_cast<unsigned char>(digits[b & 15]) << 8));
    }
    return t;
}();

// Writes `value` in hexadecimal at `out`, which must have room for eight
// bytes (all eight may be written); returns the number of digits. The
// digits are looked up, a byte of the value at a time, into one register
// (character i in its byte i); the leading zeros are shifted out there, so
// the store is one fixed 8-byte copy. A value takes as many lookups as it
// has bytes: a duplicate count one, a record number of a million three.
inline std::size_t render_hex(std::uint32_t value, char* out) {
    const std::size_t digits = (static_cast<std::size_t>(std::bit_width(value | 1u)) + 3u) / 4u;
    std::uint64_t shown;
    if (value <= 0xffu) {
        shown = std::uint64_t{HEX_PAIRS[value]} >> (8 * (2 - digits));
    } else if (value <= 0xffffu) {
        const std::uint64_t text = std::uint64_t{HEX_PAIRS[value >> 8]} |
                                   (std::uint64_t{HEX_PAIRS[value & 0xffu]} << 16);
        shown = text >> (8 * (4 - digits));
    } else if (value <= 0xffffffu) {
        const std::uint64_t text = std::uint64_t{HEX_PAIRS[value >> 16]} |
                                   (std::uint64_t{HEX_PAIRS[(value >> 8) & 0xffu]} << 16) |
                                   (std::uint64_t{HEX_PAIRS[value & 0xffu]} << 32);
        shown = text >> (8 * (6 - digits));
    } else {
        const std::uint64_t text = std::uint64_t{HEX_PAIRS[value >> 24]} |
                                   (std::uint64_t{HEX_PAIRS[(value >> 16) & 0xffu]} << 16) |
                                   (std::uint64_t{HEX_PAIRS[(value >> 8) & 0xffu]} << 32) |
                                   (std::uint64_t{HEX_PAIRS[value & 0xffu]} << 48);
        shown = text >> (8 * (8 - digits));
    }
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &shown, 8);
    } else {
        for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<char>(shown >> (8 * i));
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
