#include "report_output/render_exponent.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "report_output/inline_hints.hpp"
#include "report_output/power_of_ten.hpp"

namespace keyrake {
namespace {

constexpr std::uint64_t SIGN_BIT = 0x8000000000000000u;
constexpr std::uint64_t EXPONENT_MASK = 0x7ff0000000000000u;
constexpr std::uint64_t FRACTION_MASK = 0x000fffffffffffffu;
constexpr std::uint64_t QUIET_BIT = 0x0008000000000000u;
constexpr std::uint64_t INDEFINITE = 0xfff8000000000000u;

// The seven shown digits as an integer in [10^6, 10^7), and the exponent.
struct Digits {
    std::uint32_t leading;
    int exponent;
};

constexpr std::array<std::uint64_t, 20> POW10 = [] {
    std::array<std::uint64_t, 20> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

constexpr std::uint64_t pow10_u64(int n) { return POW10[static_cast<std::size_t>(n)]; }

// The top seven of N's digits and the rest, for N of 17, 18 or 19 digits;
// constant divisors, so no hardware division.
template <int Rest>
std::pair<std::uint32_t, std::uint64_t> split_digits(std::uint64_t n) {
    constexpr std::uint64_t unit = POW10[Rest];
    return {static_cast<std::uint32_t>(n / unit), n % unit};
}

std::size_t write_text(const char* text, char* out) {
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return n;
}

// Zeros, infinities and NaNs: the values with a fixed text.
bool is_special(std::uint64_t bits) {
    return (bits & ~SIGN_BIT) == 0 || (bits & EXPONENT_MASK) == EXPONENT_MASK;
}

// The fixed text of a value is_special accepts, told by its bits alone.
KEYRAKE_OUT_OF_LINE std::size_t render_special(std::uint64_t bits, char* out) {
    const bool negative = (bits & SIGN_BIT) != 0;
    const std::uint64_t fraction = bits & FRACTION_MASK;
    if ((bits & ~SIGN_BIT) == 0) return write_text("0.000000e+000", out);
    const char* text = nullptr;
    if (fraction == 0) {
        text = negative ? "-1.#INF00e+000" : "1.#INF00e+000";
    } else if (bits == INDEFINITE) {
        text = "-1.#IND00e+000";
    } else if ((fraction & QUIET_BIT) != 0) {
        text = negative ? "-1.#QNAN0e+000" : "1.#QNAN0e+000";
    } else {
        text = negative ? "-1.#SNAN0e+000" : "1.#SNAN0e+000";
    }
    return write_text(text, out);
}

// "00" to "99", and the signed exponents "-324" to "+324" (four bytes
// each), so that digits are copied, not divided out one at a time.
constexpr std::array<char, 200> DIGIT_PAIRS = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

constexpr int MAX_DECIMAL_EXPONENT = 324;
constexpr std::array<char, 4 * (2 * MAX_DECIMAL_EXPONENT + 1)> EXPONENT_TEXTS = [] {
    std::array<char, 4 * (2 * MAX_DECIMAL_EXPONENT + 1)> t{};
    for (int e = -MAX_DECIMAL_EXPONENT; e <= MAX_DECIMAL_EXPONENT; ++e) {
        const int magnitude = e < 0 ? -e : e;
        const auto at = static_cast<std::size_t>(4 * (e + MAX_DECIMAL_EXPONENT));
        t[at] = e < 0 ? '-' : '+';
        t[at + 1] = static_cast<char>('0' + magnitude / 100);
        t[at + 2] = static_cast<char>('0' + magnitude / 10 % 10);
        t[at + 3] = static_cast<char>('0' + magnitude % 10);
    }
    return t;
}();

void put_pair(char* out, std::uint64_t two_digits) {
    std::memcpy(out, DIGIT_PAIRS.data() + 2 * two_digits, 2);
}

// The seven digits by multiplication alone: leading * 2^48 / 10^6 in fixed
// point (the reciprocal rounded up, so the estimate never falls short) has
// the first digit above bit 48 and the other six in the fraction, taken out
// two at a time by multiplying by 100. The error stays far below one unit
// of the last pair; a test checks every value from 10^6 to 10^7 - 1.
constexpr int FRACTION_BITS = 48;
constexpr std::uint64_t FRACTION_MASK_48 = (std::uint64_t{1} << FRACTION_BITS) - 1;
constexpr std::uint64_t RECIPROCAL_1E6 = ((std::uint64_t{1} << FRACTION_BITS) + 999'999) / 1'000'000;

std::size_t write_digits(bool negative, Digits d, char* out) {
    char* p = out;
    *p++ = '-';
    p -= negative ? 0 : 1;
    std::uint64_t y = std::uint64_t{d.leading} * RECIPROCAL_1E6;
    p[0] = static_cast<char>('0' + (y >> FRACTION_BITS));
    p[1] = '.';
    for (int pair = 0; pair < 3; ++pair) {
        y = (y & FRACTION_MASK_48) * 100;
        put_pair(p + 2 + 2 * pair, y >> FRACTION_BITS);
    }
    p[8] = 'e';
    // The exponent of a finite double lies in [-324, 308]; the index stays
    // in the table whatever it is.
    const auto at = std::min(static_cast<unsigned>(d.exponent + MAX_DECIMAL_EXPONENT),
                             2u * MAX_DECIMAL_EXPONENT);
    std::memcpy(p + 9, EXPONENT_TEXTS.data() + 4 * std::size_t{at}, 4);
    return static_cast<std::size_t>(p + 13 - out);
}

}  // namespace

// For the tests: the seven digits of `leading` (in [10^6, 10^7)) as the
// renderer writes them, d.dddddd.
std::string render_seven_digits(std::uint32_t leading) {
    char out[EXPONENT_TEXT_MAX];
    write_digits(false, Digits{leading, 0}, out);
    return std::string(out, 8);
}

namespace {

Digits round_up(Digits d) {
    if (++d.leading == 10'000'000u) return Digits{1'000'000u, d.exponent + 1};
    return d;
}

struct Product {
    std::uint64_t high;
    std::uint64_t low;
};

Product multiply(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ using u128 = unsigned __int128;
    const u128 p = static_cast<u128>(a) * b;
    return Product{static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    const std::uint64_t a_lo = a & 0xffffffffu, a_hi = a >> 32;
    const std::uint64_t b_lo = b & 0xffffffffu, b_hi = b >> 32;
    const std::uint64_t ll = a_lo * b_lo, lh = a_lo * b_hi, hl = a_hi * b_lo, hh = a_hi * b_hi;
    const std::uint64_t mid = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
    return Product{hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xffffffffu)};
#endif
}

// Rounds the seven digits up when T, known as N plus at most a few units
// (exactly N when the estimate is exact), reaches the boundary.
std::optional<Digits> decide(Digits d, std::uint64_t remainder, std::uint64_t boundary, bool exact) {
    if (remainder >= boundary) return round_up(d);
    // V falls short of T by under 2^-62 of T plus the floor, under 4 units.
    constexpr std::uint64_t MARGIN = 8;
    if (exact || boundary - remainder > MARGIN) return d;
    return std::nullopt;
}

// The fast route. With x = m * 2^q, scale by 10^s so that T = x * 10^s has
// 18 or 19 digits before the point, and take N = floor of an estimate V of
// T (V <= T, and exact when 10^s is). The shown digits are the top 7 of N;
// they round up exactly when T is at least the 17-digit boundary
// ddddddd.4999999995 (in units of the seventh digit): that is where the
// 16-digit rounding first reaches ...5000000000 and the 7-digit one tips.
// Near that boundary an inexact estimate cannot decide: nothing then.
std::optional<Digits> estimate_digits(std::uint64_t bits) {
    std::uint64_t m = bits & FRACTION_MASK;
    int q = static_cast<int>((bits & EXPONENT_MASK) >> 52);
    if (q == 0) {
        q = 1;  // subnormal: same scale as the smallest normal, no hidden bit
    } else {
        m |= std::uint64_t{1} << 52;
    }
    q -= 1075;
    const int shift_up = std::countl_zero(m) - 11;  // put the top bit at 52
    m <<= shift_up;
    q -= shift_up;

    const int binary_exponent = q + 52;  // x lies in [2^e, 2^(e+1))
    const int floor_log10 = (binary_exponent * 78913) >> 18;
    const int s = 17 - floor_log10;
    if (s < power_of_ten::MIN_POWER || s > power_of_ten::MAX_POWER) return std::nullopt;
    const power_of_ten::Entry& scale = power_of_ten::of(s);
    const bool exact = s >= 0 && s <= power_of_ten::EXACT_MAX_POWER;

    const int shift = -(q + scale.exponent);
    if (shift < 1 || shift > 63) return std::nullopt;
    const Product p = multiply(m, scale.mantissa);
    if ((p.high >> shift) != 0) return std::nullopt;
    const std::uint64_t n = (p.high << (64 - shift)) | (p.low >> shift);

    // N has 18 or 19 digits, or 17 when V fell just short of 10^17.
    if (n < pow10_u64(17)) {
        if (n < pow10_u64(16)) return std::nullopt;
        const auto [leading, remainder] = split_digits<10>(n);
        return decide(Digits{leading, 16 - s}, remainder, 4'999'999'995u, exact);
    }
    if (n >= pow10_u64(18)) {
        const auto [leading, remainder] = split_digits<12>(n);
        return decide(Digits{leading, 18 - s}, remainder, 499'999'999'500u, exact);
    }
    const auto [leading, remainder] = split_digits<11>(n);
    return decide(Digits{leading, 17 - s}, remainder, 49'999'999'950u, exact);
}

// The literal route: the exact decimal expansion (no double has more than
// 767 significant digits), rounded half up to 16 digits, then to 7.
KEYRAKE_OUT_OF_LINE Digits exact_digits(std::uint64_t bits) {
    const double magnitude = std::bit_cast<double>(bits & ~SIGN_BIT);
    char text[800];
    const auto result =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 766);
    // text: d.ddd...(766 digits)e[+-]ddd
    char digits[17];
    digits[0] = text[0];
    std::memcpy(digits + 1, text + 2, 16);
    int exponent = 0;
    std::from_chars(text + 2 + 766 + 1 + (text[769] == '+' ? 1 : 0), result.ptr, exponent);

    std::uint64_t sixteen = 0;
    for (int i = 0; i < 16; ++i) sixteen = sixteen * 10 + static_cast<unsigned>(digits[i] - '0');
    if (digits[16] >= '5' && ++sixteen == pow10_u64(16)) {
        sixteen = pow10_u64(15);
        ++exponent;
    }
    const Digits d{static_cast<std::uint32_t>(sixteen / pow10_u64(9)), exponent};
    return (sixteen / pow10_u64(8)) % 10 >= 5 ? round_up(d) : d;
}

}  // namespace

std::size_t render_exponent(Binary64 value, char* out) {
    if (is_special(value.bits)) return render_special(value.bits, out);
    const bool negative = (value.bits & SIGN_BIT) != 0;
    const auto fast = estimate_digits(value.bits);
    return write_digits(negative, fast ? *fast : exact_digits(value.bits), out);
}

std::size_t render_exponent_exact(Binary64 value, char* out) {
    if (is_special(value.bits)) return render_special(value.bits, out);
    const bool negative = (value.bits & SIGN_BIT) != 0;
    return write_digits(negative, exact_digits(value.bits), out);
}

}  // namespace keyrake
