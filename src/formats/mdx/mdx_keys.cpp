#include "formats/mdx/mdx_keys.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "index_format/byte_order.hpp"
#include "table_format/nearest_double.hpp"

namespace keyrake::mdx {

std::optional<BcdNumber> decode_bcd(std::span<const std::uint8_t> key) {
    if (key.size() < BCD_KEY) return std::nullopt;
    if ((key[1] & 0x01) == 0) return std::nullopt;
    BcdNumber n{};
    n.negative = (key[1] & 0x80) != 0;
    n.point = static_cast<int>(key[0]) - BCD_BIAS;
    n.count = static_cast<std::uint8_t>((key[1] & 0x7C) >> 2);
    for (std::size_t i = 0; i < BCD_DIGITS; ++i) {
        const std::uint8_t byte = key[2 + i / 2];
        const std::uint8_t digit = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
        if (digit > 9) return std::nullopt;
        n.digits[i] = digit;
    }
    return n;
}

double bcd_value(const BcdNumber& n) {
    constexpr std::size_t KEPT = 15;
    std::size_t first = 0;
    while (first < BCD_DIGITS && n.digits[first] == 0) ++first;
    if (first == BCD_DIGITS) return 0.0;
    std::array<std::uint8_t, KEPT + 1> kept{};
    std::size_t count = 0;
    for (std::size_t i = first; i < BCD_DIGITS && count < KEPT; ++i) kept[count++] = n.digits[i];
    // The exponent of the last digit kept, before rounding.
    int exponent = n.point - static_cast<int>(first + count);
    if (first + count < BCD_DIGITS && n.digits[first + count] >= 5) {
        std::size_t i = count;
        while (i > 0 && kept[i - 1] == 9) kept[--i] = 0;
        if (i == 0) {
            // 999... rounds up to 1000...: one digit, ten times larger.
            kept[0] = 1;
            exponent += static_cast<int>(count);
            count = 1;
        } else {
            ++kept[i - 1];
        }
    }
    while (count > 1 && kept[count - 1] == 0) {
        --count;
        ++exponent;
    }
    const double value = table::nearest_double(kept.data(), count, exponent);
    return n.negative ? -value : value;
}

std::size_t bcd_text(const BcdNumber& n, char* out) {
    std::size_t length = 0;
    std::size_t last = BCD_DIGITS;  // one past the last digit that is not 0
    while (last > 0 && n.digits[last - 1] == 0) --last;
    if (last == 0) {
        out[0] = '0';
        return 1;
    }
    if (n.negative) out[length++] = '-';
    const int point = n.point < -20 ? -20 : n.point > 40 ? 40 : n.point;
    if (point <= 0) {
        out[length++] = '0';
        out[length++] = '.';
        for (int i = point; i < 0; ++i) out[length++] = '0';
        for (std::size_t i = 0; i < last; ++i) out[length++] = static_cast<char>('0' + n.digits[i]);
        return length;
    }
    bool leading = true;
    const std::size_t whole = static_cast<std::size_t>(point);
    for (std::size_t i = 0; i < whole; ++i) {
        const std::uint8_t d = i < BCD_DIGITS ? n.digits[i] : 0;
        if (leading && d == 0 && i + 1 < whole) continue;
        leading = false;
        out[length++] = static_cast<char>('0' + d);
    }
    if (last > whole) {
        out[length++] = '.';
        for (std::size_t i = whole; i < last; ++i) out[length++] = static_cast<char>('0' + n.digits[i]);
    }
    return length;
}

int compare_bcd(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const auto x = decode_bcd(a);
    const auto y = decode_bcd(b);
    if (!x || !y) return x ? 1 : y ? -1 : 0;
    const double u = bcd_value(*x), v = bcd_value(*y);
    return u < v ? -1 : u > v ? 1 : 0;
}

std::optional<double> date_value(std::span<const std::uint8_t> key) {
    if (key.size() != 8) return std::nullopt;
    return std::bit_cast<double>(get_u64le(key.data()));
}

std::size_t double_text(double value, char* out) {
    std::size_t length = 0;
    if (!(value == value) || value > 1e15 || value < -1e15) {
        std::memcpy(out, "out of range", 12);
        return 12;
    }
    if (value < 0) {
        out[length++] = '-';
        value = -value;
    }
    const auto scaled = static_cast<std::uint64_t>(value * 1e6 + 0.5);
    std::uint64_t whole = scaled / 1000000, part = scaled % 1000000;
    char digits[24];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    while (n > 0) out[length++] = digits[--n];
    if (part > 0) {
        out[length++] = '.';
        for (std::uint64_t unit = 100000; unit > 0 && part > 0; unit /= 10) {
            out[length++] = static_cast<char>('0' + part / unit);
            part %= unit;
        }
    }
    return length;
}

}  // namespace keyrake::mdx
