#include "formats/nsx/nsx_keys.hpp"

#include <cmath>

namespace keyrake::nsx {

std::optional<std::uint32_t> julian_date(double day) {
    // Julian days of 0001-01-01 and 9999-12-31.
    if (!(day >= 1721426.0 && day <= 5373484.0) || std::floor(day) != day) return std::nullopt;
    // Fliegel and Van Flandern's conversion of a Julian day to a Gregorian date.
    std::int64_t l = static_cast<std::int64_t>(day) + 68569;
    const std::int64_t n = 4 * l / 146097;
    l -= (146097 * n + 3) / 4;
    const std::int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const std::int64_t j = 80 * l / 2447;
    const std::int64_t d = l - 2447 * j / 80;
    l = j / 11;
    const std::int64_t m = j + 2 - 12 * l;
    const std::int64_t y = 100 * (n - 49) + i + l;
    return static_cast<std::uint32_t>(y * 10000 + m * 100 + d);
}

std::size_t hex_text(std::span<const std::uint8_t> bytes, char* out) {
    constexpr char DIGITS[] = "0123456789abcdef";
    std::size_t n = 0;
    for (const std::uint8_t b : bytes) {
        out[n++] = DIGITS[b >> 4];
        out[n++] = DIGITS[b & 15];
    }
    return n;
}

}  // namespace keyrake::nsx
