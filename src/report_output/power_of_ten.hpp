// Powers of ten as 64-bit binary mantissas, computed while compiling:
// 10^s ~= mantissa * 2^exponent with the mantissa's top bit set, never above
// the true value. Exact for 0 <= s <= 27, where 5^s still fits in 64 bits.
#pragma once

#include <array>
#include <cstdint>

namespace keyrake::power_of_ten {

struct Entry {
    std::uint64_t mantissa;
    int exponent;
};

// The scale factors a double needs to bring 17 to 19 digits above the point:
// from 10^-290 for the largest double to 10^341 for the smallest subnormal.
inline constexpr int MIN_POWER = -290;
inline constexpr int MAX_POWER = 341;
inline constexpr int EXACT_MAX_POWER = 27;

namespace detail {

// Little-endian 32-bit limbs: 10^341 needs 1133 bits.
using BigLimbs = std::array<std::uint32_t, 40>;

constexpr Entry top_64_bits(const BigLimbs& limbs, int limb_exponent) {
    int top = static_cast<int>(limbs.size()) - 1;
    while (limbs[static_cast<std::size_t>(top)] == 0) --top;
    int bit = 31;
    while ((limbs[static_cast<std::size_t>(top)] >> bit) == 0) --bit;
    const int highest = top * 32 + bit;  // position of the top set bit
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 64; ++i) {
        const int pos = highest - i;
        std::uint64_t b = 0;
        if (pos >= 0) b = (limbs[static_cast<std::size_t>(pos / 32)] >> (pos % 32)) & 1u;
        mantissa = (mantissa << 1) | b;
    }
    return Entry{mantissa, highest - 63 + limb_exponent};
}

constexpr void multiply_by_ten(BigLimbs& limbs) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs) {
        const std::uint64_t t = static_cast<std::uint64_t>(limb) * 10 + carry;
        limb = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
}

// Divides a 256-bit mantissa by ten and shifts it back up to keep its top
// bit set; the bits lost to truncation are far below the 64 that are kept.
constexpr void divide_by_ten(std::array<std::uint32_t, 8>& limbs, int& exponent) {
    std::uint64_t remainder = 0;
    for (std::size_t i = limbs.size(); i-- > 0;) {
        const std::uint64_t cur = (remainder << 32) | limbs[i];
        limbs[i] = static_cast<std::uint32_t>(cur / 10);
        remainder = cur % 10;
    }
    while ((limbs.back() & 0x80000000u) == 0) {
        for (std::size_t i = limbs.size(); i-- > 1;) {
            limbs[i] = (limbs[i] << 1) | (limbs[i - 1] >> 31);
        }
        limbs[0] <<= 1;
        --exponent;
    }
}

consteval std::array<Entry, MAX_POWER - MIN_POWER + 1> make_table() {
    std::array<Entry, MAX_POWER - MIN_POWER + 1> table{};
    BigLimbs exact{};
    exact[0] = 1;
    for (int s = 0; s <= MAX_POWER; ++s) {
        table[static_cast<std::size_t>(s - MIN_POWER)] = top_64_bits(exact, 0);
        multiply_by_ten(exact);
    }
    std::array<std::uint32_t, 8> fraction{};
    fraction.back() = 0x80000000u;  // 1 = 2^255 * 2^-255
    int exponent = -255;
    for (int s = -1; s >= MIN_POWER; --s) {
        divide_by_ten(fraction, exponent);
        const std::uint64_t mantissa =
            (static_cast<std::uint64_t>(fraction[7]) << 32) | fraction[6];
        table[static_cast<std::size_t>(s - MIN_POWER)] = Entry{mantissa, exponent + 192};
    }
    return table;
}

}  // namespace detail

inline constexpr auto TABLE = detail::make_table();

constexpr const Entry& of(int power) { return TABLE[static_cast<std::size_t>(power - MIN_POWER)]; }

}  // namespace keyrake::power_of_ten
