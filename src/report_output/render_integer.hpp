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

// Three hexadecimal digits for every 12-bit value, leading zeros kept,
// the first in the lowest byte, and in the high byte how many digits the
// value takes without them (1 for 0).
inline constexpr std::array<std::uint32_t, 4096> HEX_TRIPLES = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<std::uint32_t, 4096> t{};
    for (std::uint32_t v = 0; v < 4096; ++v) {
        const std::uint32_t shown = v >= 0x100 ? 3 : v >= 0x10 ? 2 : 1;
        t[v] = static_cast<std::uint32_t>(static_cast<unsigned char>(digits[v >> 8])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(digits[(v >> 4) & 15])) << 8) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(digits[v & 15])) << 16) | (shown << 24);
    }
    return t;
}();

// Writes `value` in hexadecimal at `out`, which must have room for eight
// bytes (all eight may be written); returns the number of digits. The
// digits are looked up twelve bits at a time into one register (character
// i in its byte i), with the count of the leading group's digits; the
// leading zeros are shifted out there, so the store is one fixed 8-byte
// copy. A value below 2^12 (most counts) takes one lookup, one below 2^24
// (most record numbers and offsets) two.
inline std::size_t render_hex(std::uint32_t value, char* out) {
    constexpr std::uint64_t THREE = 0xffffffu;
    std::size_t digits;
    std::uint64_t shown;
    if (value < 0x1000u) {
        const std::uint32_t only = HEX_TRIPLES[value];
        digits = only >> 24;
        shown = (only & THREE) >> (8 * (3 - digits));
    } else if (value < 0x1000000u) {
        const std::uint32_t high = HEX_TRIPLES[value >> 12];
        const std::size_t lead = high >> 24;
        digits = 3 + lead;
        shown = ((high & THREE) | ((HEX_TRIPLES[value & 0xfffu] & THREE) << 24)) >> (8 * (3 - lead));
    } else {
        // The top eight bits take two digits of their group's three (the
        // first is always a zero), the rest two groups of three.
        const std::uint32_t top = HEX_TRIPLES[value >> 24];
        const std::size_t lead = top >> 24;
        digits = 6 + lead;
        shown = (((top >> 8) & 0xffffu) | ((HEX_TRIPLES[(value >> 12) & 0xfffu] & THREE) << 16) |
                 ((HEX_TRIPLES[value & 0xfffu] & THREE) << 40)) >>
                (8 * (2 - lead));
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
