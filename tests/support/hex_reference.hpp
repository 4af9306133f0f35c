// The hexadecimal renderer the report used before two lookups served
// values of 16 bits: all four bytes of the value looked up every time.
// The reference for its tests and the benchmark's sweep of every value.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "report_output/render_integer.hpp"

namespace keyrake::testing {

inline std::string hex_four_lookups(std::uint32_t value) {
    const std::uint64_t text = std::uint64_t{HEX_PAIRS[value >> 24]} |
                               (std::uint64_t{HEX_PAIRS[(value >> 16) & 0xffu]} << 16) |
                               (std::uint64_t{HEX_PAIRS[(value >> 8) & 0xffu]} << 32) |
                               (std::uint64_t{HEX_PAIRS[value & 0xffu]} << 48);
    const std::size_t digits = (static_cast<std::size_t>(std::bit_width(value | 1u)) + 3u) / 4u;
    const std::uint64_t shown = text >> (8 * (8 - digits));
    std::string out;
    for (std::size_t i = 0; i < digits; ++i) out += static_cast<char>(shown >> (8 * i));
    return out;
}

}  // namespace keyrake::testing
