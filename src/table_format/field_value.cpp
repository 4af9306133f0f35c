/*
 * Turns field text into doubles, reading only within the span and reporting unusable input as 0
 * rather than as an error. Numbers are gathered as decimal digits with a power of ten and rounded
 * once, by nearest_double; dates go through integer calendar arithmetic.
 */
#include "table_format/field_value.hpp"

#include <array>

#include "table_format/ascii.hpp"
#include "table_format/nearest_double.hpp"

namespace keyrake::table {

double parse_number(std::span<const std::uint8_t> text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    // The extra slot holds the digit that stands for a nonzero tail.
    std::array<std::uint8_t, MAX_DIGITS + 1> digits;  // only the first `count` are read
    std::size_t count = 0;
    long exponent = 0;
    bool any_digit = false;
    bool tail = false;  // a nonzero digit past those kept
    bool point = false;
    for (; at < text.size(); ++at) {
        std::uint8_t c = text[at];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!is_digit(c)) break;
        any_digit = true;
        // Leading zeros take no slot, but after the point they still scale: "0.05" keeps the digit
        // 5 with exponent -2.
        if (count == 0 && c == '0') {
            if (point) --exponent;
            continue;
        }
        if (count < MAX_DIGITS) {
            digits[count++] = static_cast<std::uint8_t>(c - '0');
            if (point) --exponent;
        } else {
            tail = tail || c != '0';
            if (!point) ++exponent;
        }
    }
    if (!any_digit) return 0.0;
    // An 'e' with no digits after it is ignored, so "12e+" reads as 12.
    if (at + 1 < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t next = at + 1;
        bool exponent_negative = false;
        if (text[next] == '-' || text[next] == '+') exponent_negative = text[next++] == '-';
        if (next < text.size() && is_digit(text[next])) {
            long written = 0;
            for (; next < text.size() && is_digit(text[next]); ++next) {
                // Later digits are dropped once written has six, so it cannot overflow.
                if (written < 100000) written = written * 10 + (text[next] - '0');
            }
            exponent += exponent_negative ? -written : written;
        }
    }
    if (tail) {
        digits[count++] = 1;  // stands for the dropped digits: it breaks ties upward
        --exponent;
    }
    double value = 0.0;
    if (count > 0) {
        // Clamped so that the narrowing to int is lossless.
        long clamped = exponent < -2000 ? -2000 : exponent > 2000 ? 2000 : exponent;
        value = nearest_double(digits.data(), count, static_cast<int>(clamped));
    }
    return negative ? -value : value;
}

double julian_day(std::span<const std::uint8_t> text) {
    if (text.size() < 8) return 0;
    long parts[3] = {0, 0, 0};
    const std::size_t widths[3] = {4, 2, 2};
    std::size_t at = 0;
    for (std::size_t part = 0; part < 3; ++part) {
        for (std::size_t i = 0; i < widths[part]; ++i, ++at) {
            if (!is_digit(text[at])) return 0;
            parts[part] = parts[part] * 10 + (text[at] - '0');
        }
    }
    long year = parts[0], month = parts[1], day = parts[2];
    // Counts years from March, putting the leap day last: 20000101 gives a = 1, y = 6799, m = 10,
    // and so 2451545.
    long a = (14 - month) / 12;
    long y = year + 4800 - a;
    long m = month + 12 * a - 3;
    return static_cast<double>(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

}  // namespace keyrake::table
