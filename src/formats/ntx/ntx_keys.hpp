// Numeric keys as an .ntx holds them: the text of STR(value, length,
// decimals) with its leading blanks as '0'; for a negative number the sign
// too is '0', and then every digit d is the byte 0x2C - d (',' to '#'), so
// that byte order is the order of the numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace keyrake::ntx {

// The bytes a key in the form of a number may begin with: a digit, or a
// negative number's digit (0x2C - d).
inline constexpr std::array<bool, 256> NUMBER_STARTS = [] {
    std::array<bool, 256> starts{};
    for (unsigned d = 0; d < 10; ++d) starts['0' + d] = starts[0x2C - d] = true;
    return starts;
}();

// The most bytes number_text writes for a key of `length` bytes.
constexpr std::size_t number_text_size(std::size_t length) { return length + 2; }

// Writes the number a key in that form holds, as plain decimal text ("-499.00",
// "0.50", "12"), and returns its length; 0, writing nothing, when the key is
// not in that form: every byte a digit (or every byte a negative digit),
// but for the decimal point `decimals` places from the end.
inline std::size_t number_text(std::span<const std::uint8_t> key, std::uint16_t decimals, char* out) {
    const std::size_t n = key.size();
    if (n == 0) return 0;
    // Most keys that are not numbers say so in their first byte: neither a
    // digit nor a negative one.
    if (!NUMBER_STARTS[key[0]]) return 0;
    if (decimals >= n) return 0;
    const std::size_t point = decimals > 0 ? n - decimals - 1 : n;  // n: no point
    if (point == 0) return 0;
    const bool negative = key[0] >= 0x23 && key[0] <= 0x2C;
    char digits[256 + 1];
    if (n > sizeof digits) return 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = key[i];
        if (i == point) {
            if (b != '.') return 0;
            continue;
        }
        if (negative ? (b < 0x23 || b > 0x2C) : (b < '0' || b > '9')) return 0;
        digits[i] = static_cast<char>(negative ? '0' + (0x2C - b) : b);
    }
    std::size_t length = 0;
    if (negative) out[length++] = '-';
    std::size_t first = 0;
    while (first + 1 < point && digits[first] == '0') ++first;  // one digit stays before the point
    for (std::size_t i = first; i < n; ++i) out[length++] = i == point ? '.' : digits[i];
    return length;
}

}  // namespace keyrake::ntx
