// The %e conversion: the worked cases, and every other double against an
// exact decimal expansion computed here with big integers.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "report_output/render_exponent.hpp"

namespace keyrake {
namespace {

std::string rendered(std::uint64_t bits) {
    char out[EXPONENT_TEXT_MAX];
    return std::string(out, render_exponent(Binary64{bits}, out));
}

struct ExponentCase {
    std::uint64_t bits;
    const char* text;
};

std::uint64_t bits_of(double d) { return std::bit_cast<std::uint64_t>(d); }

const ExponentCase CASES[] = {
    // The two-step rounding decides these: one correct rounding would not.
    {bits_of(1234566.5), "1.234567e+006"},
    {bits_of(100000.15), "1.000002e+005"},
    {bits_of(123456.45), "1.234565e+005"},
    {bits_of(9999999.5), "1.000000e+007"},
    {bits_of(1.0), "1.000000e+000"},
    {bits_of(42.0), "4.200000e+001"},
    {bits_of(-0.5), "-5.000000e-001"},
    {bits_of(20.0), "2.000000e+001"},
    {bits_of(35.0), "3.500000e+001"},
    {bits_of(0.1), "1.000000e-001"},
    {bits_of(2450701.0), "2.450701e+006"},
    {bits_of(1e100), "1.000000e+100"},
    {bits_of(-1e-100), "-1.000000e-100"},
    {bits_of(9.9999995), "9.999999e+000"},  // 9.99999949999999948...: 16 digits end ...4999999
    {bits_of(1.0000005), "1.000001e+000"},  // just below ...05, but within 16 digits of it
    {bits_of(1.00000049999999), "1.000000e+000"},
    {bits_of(0.0), "0.000000e+000"},
    {0x8000000000000000u, "0.000000e+000"},  // negative zero: no sign
    {0x0000000000000001u, "4.940656e-324"},  // smallest subnormal
    {0x8000000000000001u, "-4.940656e-324"},
    {0x000fffffffffffffu, "2.225074e-308"},  // largest subnormal
    {0x0010000000000000u, "2.225074e-308"},  // smallest normal
    {0x7fefffffffffffffu, "1.797693e+308"},  // largest double
    {0xffefffffffffffffu, "-1.797693e+308"},
    {0x7ff0000000000000u, "1.#INF00e+000"},
    {0xfff0000000000000u, "-1.#INF00e+000"},
    {0xfff8000000000000u, "-1.#IND00e+000"},  // the indefinite NaN
    {0x7ff8000000000000u, "1.#QNAN0e+000"},
    {0x7ff8000000000001u, "1.#QNAN0e+000"},
    {0xfff8000000000001u, "-1.#QNAN0e+000"},
    {0x7fffffffffffffffu, "1.#QNAN0e+000"},
    {0xffffffffffffffffu, "-1.#QNAN0e+000"},
    {0x7ff0000000000001u, "1.#SNAN0e+000"},  // signalling: shown as the file holds it
    {0x7ff7ffffffffffffu, "1.#SNAN0e+000"},
    {0xfff4000000000000u, "-1.#SNAN0e+000"},
};

TEST(Exponent, RendersEveryWorkedCase) {
    for (const ExponentCase& c : CASES) {
        EXPECT_EQ(rendered(c.bits), c.text) << std::hex << "bits " << c.bits;
    }
}

TEST(Exponent, WritesEverySevenDigitLeadExactly) {
    for (std::uint32_t lead = 1'000'000; lead < 10'000'000; ++lead) {
        const std::string text = render_seven_digits(lead);
        std::uint32_t back = static_cast<std::uint32_t>(text[0] - '0');
        for (int i = 2; i < 8; ++i) back = back * 10 + static_cast<std::uint32_t>(text[static_cast<std::size_t>(i)] - '0');
        ASSERT_EQ(back, lead) << text;
        ASSERT_EQ(text[1], '.');
    }
}

// ---- an independent exact expansion ----------------------------------------

// Decimal digits of m * 2^e, exactly, by big-integer arithmetic in base 10^9.
struct Exact {
    std::string digits;  // significant digits, no leading zero
    int exponent;        // of the first digit
};

using Limbs = std::vector<std::uint32_t>;  // base 10^9, least significant first

void multiply_small(Limbs& n, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : n) {
        const std::uint64_t t = std::uint64_t{limb} * factor + carry;
        limb = static_cast<std::uint32_t>(t % 1000000000u);
        carry = t / 1000000000u;
    }
    while (carry) {
        n.push_back(static_cast<std::uint32_t>(carry % 1000000000u));
        carry /= 1000000000u;
    }
}

std::string to_decimal(const Limbs& n) {
    std::string s = std::to_string(n.back());
    for (std::size_t i = n.size() - 1; i-- > 0;) {
        std::string part = std::to_string(n[i]);
        s += std::string(9 - part.size(), '0') + part;
    }
    return s;
}

Exact exact_expansion(std::uint64_t bits) {
    std::uint64_t m = bits & 0x000fffffffffffffu;
    int e = static_cast<int>((bits >> 52) & 0x7ff);
    if (e == 0) e = 1; else m |= std::uint64_t{1} << 52;
    e -= 1075;
    Limbs n{static_cast<std::uint32_t>(m % 1000000000u), static_cast<std::uint32_t>(m / 1000000000u)};
    if (n.back() == 0) n.pop_back();
    int point = 0;  // value = n * 10^-point
    // m * 2^e, or m * 5^k / 10^k when e = -k; in steps of 2^30 and 5^13.
    const std::uint32_t big_factor = e >= 0 ? (1u << 30) : 1220703125u;
    const int step = e >= 0 ? 30 : 13;
    int left = e >= 0 ? e : -e;
    for (; left >= step; left -= step) multiply_small(n, big_factor);
    for (; left > 0; --left) multiply_small(n, e >= 0 ? 2 : 5);
    if (e < 0) point = -e;
    std::string s = to_decimal(n);
    return {s, static_cast<int>(s.size()) - 1 - point};
}

// Half up to 16 digits, then half up to 7 by the eighth.
std::string two_step(std::uint64_t bits) {
    Exact x = exact_expansion(bits);
    std::string d = x.digits + std::string(17, '0');
    int exponent = x.exponent;
    auto round_at = [&](std::size_t keep) {
        const bool up = d[keep] >= '5';
        d.resize(keep);
        if (!up) return;
        std::size_t i = keep;
        while (i > 0 && d[i - 1] == '9') d[--i] = '0';
        if (i == 0) {
            d.assign(keep, '0');
            d[0] = '1';
            ++exponent;
        } else {
            ++d[i - 1];
        }
    };
    round_at(16);
    d += '0';
    round_at(7);
    std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
    return std::string((bits >> 63) ? "-" : "") + d[0] + "." + d.substr(1, 6) + "e" +
           (exponent < 0 ? "-" : "+") + std::string(3 - e.size(), '0') + e;
}

TEST(Exponent, MatchesTheExactExpansionOnRandomBitPatterns) {
    std::mt19937_64 random(20261223);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        if (((bits >> 52) & 0x7ff) == 0x7ff || (bits << 1) == 0) continue;
        ASSERT_EQ(rendered(bits), two_step(bits)) << std::hex << "bits " << bits;
    }
}

// Values whose decimal digits sit right at a rounding boundary: the fast
// route must hand them to the exact one, or decide them exactly.
TEST(Exponent, MatchesTheExactExpansionNearRoundingBoundaries) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // d.dddddd5 * 10^k and d.dddddd4999999995 * 10^k, and their neighbours.
        const int k = static_cast<int>(random() % 600) - 300;
        const double lead = 1.0 + static_cast<double>(random() % 9000000) / 1e6;
        const std::string tail = (i % 2) ? "5" : "4999999995";
        const std::string text =
            std::to_string(lead).substr(0, 8) + tail + "e" + std::to_string(k);
        const double near = std::stod(text);
        for (std::int64_t step = -2; step <= 2; ++step) {
            const std::uint64_t bits = std::bit_cast<std::uint64_t>(near) + static_cast<std::uint64_t>(step);
            ASSERT_EQ(rendered(bits), two_step(bits)) << text << " step " << step;
        }
    }
}

TEST(Exponent, FastAndExactRoutesAgreeOnIntegersAndShortDecimals) {
    for (std::int64_t n = -200000; n <= 200000; n += 7) {
        const double values[] = {static_cast<double>(n), static_cast<double>(n) / 100,
                                 static_cast<double>(n) * 1e9 + 0.5};
        for (double v : values) {
            char fast[EXPONENT_TEXT_MAX], exact[EXPONENT_TEXT_MAX];
            const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
            ASSERT_EQ(std::string(fast, render_exponent(Binary64{bits}, fast)),
                      std::string(exact, render_exponent_exact(Binary64{bits}, exact)))
                << v;
        }
    }
}

TEST(Exponent, EveryBinaryExponentAgreesWithTheExactExpansion) {
    std::mt19937_64 random(99);
    for (std::uint64_t e = 0; e < 0x7ff; ++e) {
        for (std::uint64_t f : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0xfffffffffffff},
                                random() & 0xfffffffffffff}) {
            const std::uint64_t bits = (e << 52) | f;
            if (bits == 0) continue;
            ASSERT_EQ(rendered(bits), two_step(bits)) << std::hex << "bits " << bits;
        }
    }
}

}  // namespace
}  // namespace keyrake
