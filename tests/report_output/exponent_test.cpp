// The %e conversion: the worked cases, and every other double against an
// exact decimal expansion computed here with big integers.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// ---- every decimal exponent, deterministically -----------------------------

// The double nearest the decimal `lead` (seven digits, d.dddddd) followed by
// the digits of `tail`, times 10^k.
std::uint64_t nearest(std::uint32_t lead, const char* tail, int k) {
    char text[64];
    std::snprintf(text, sizeof text, "%u.%06u%se%d", lead / 1'000'000u, lead % 1'000'000u, tail, k);
    return std::bit_cast<std::uint64_t>(std::strtod(text, nullptr));
}

// Sign of the value of `bits` (positive) minus the decimal d.ddd... with
// the digits `digits`, times 10^exponent. Forty digits of the value tell
// every case here apart; a tie counts as the boundary itself.
int compare_to_decimal(std::uint64_t bits, std::string digits, int exponent) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, std::bit_cast<double>(bits),
                                   std::chars_format::scientific, 39).ptr;
    int value_exponent = 0;
    std::from_chars(text + 42 + (text[42] == '+' ? 1 : 0), end, value_exponent);
    if (value_exponent != exponent) return value_exponent < exponent ? -1 : 1;
    std::string shown = text[0] + std::string(text + 2, text + 41);
    digits.resize(shown.size(), '0');
    return shown < digits ? -1 : shown > digits ? 1 : 0;
}

std::string render_exact(std::uint64_t bits) {
    char out[EXPONENT_TEXT_MAX];
    return std::string(out, render_exponent_exact(Binary64{bits}, out));
}

// `bits` and its neighbours up to two units of the last place away, the
// positive finite ones only.
std::vector<std::uint64_t> around(std::uint64_t bits) {
    std::vector<std::uint64_t> values;
    for (std::int64_t step = -2; step <= 2; ++step) {
        const std::uint64_t b = bits + static_cast<std::uint64_t>(step);
        if (b != 0 && b < 0x7ff0000000000000u) values.push_back(b);
    }
    return values;
}

// Both routes, the fast one (with its fallback) and the literal one that
// the fuzzer takes as its reference, against the expansion here.
void expect_both_routes(std::uint64_t bits, const std::string& what) {
    const std::string expected = two_step(bits);
    ASSERT_EQ(rendered(bits), expected) << what << std::hex << " bits " << bits;
    ASSERT_EQ(render_exact(bits), expected) << what << std::hex << " exact route, bits " << bits;
}

// d.dddddd5 and d.dddddd4999999995 (where the 16-digit rounding tips the
// eighth digit to 5) at every decimal exponent a double has, subnormals
// included, with neighbours on both sides of each: across the whole range
// of scale factors, exact ones (1e-10 to 1e17) and inexact ones.
TEST(Exponent, RoundingBoundariesAtEveryDecimalExponentMatchTheExactExpansion) {
    const char* const tails[] = {"5", "4999999995"};
    for (int k = -324; k <= 308; ++k) {
        const std::uint32_t leads[] = {1'000'000, 1'234'567, 5'000'000, 9'999'999,
                                       1'000'000 + static_cast<std::uint32_t>((k + 324) * 14'207 % 9'000'000)};
        for (const std::uint32_t lead : leads) {
            for (const char* tail : tails) {
                const std::string what = std::to_string(lead) + tail + "e" + std::to_string(k) + ":";
                const std::string boundary = std::to_string(lead) + tail;
                bool below = false, above = false;
                for (const std::uint64_t bits : around(nearest(lead, tail, k))) {
                    expect_both_routes(bits, what);
                    const int side = compare_to_decimal(bits, boundary, k);
                    below = below || side < 0;
                    above = above || side >= 0;
                }
                // Among normal doubles, the neighbours lie on both sides.
                if (k > -308 && (k < 308 || lead < 1'797'693)) {
                    EXPECT_TRUE(below && above) << what;
                }
            }
        }
    }
}

// True when the value of `bits` lies at or just above the 17-digit
// boundary `digits` * 10^k (d.ddd...), by less than a hundredth of a unit
// of its last digit: closer than the fast route's estimate can see when its
// power of ten is inexact.
bool just_above(std::uint64_t bits, const std::string& digits, int k) {
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, std::bit_cast<double>(bits),
                                   std::chars_format::scientific, 20).ptr;
    const std::string shown = text[0] + std::string(text + 2, text + 22);
    return std::string(text + 23, end) == (k < 0 ? "-" : "+") + std::string(k > -10 && k < 10 ? "0" : "") +
                                              std::to_string(k < 0 ? -k : k) &&
           shown.compare(0, 17, digits) == 0 && shown.compare(17, 2, "00") == 0;
}

// Many leads at every exponent, and of their boundaries the few whose
// nearest doubles lie right above them: the cases that the fast route must
// hand on to the exact one (or decide exactly, where 10^s is exact).
TEST(Exponent, ValuesJustAboveTheSixteenDigitBoundaryMatchTheExactExpansion) {
    int close = 0, close_below_1e_10 = 0;
    for (int k = -307; k <= 308; ++k) {
        for (std::uint32_t j = 0; j < 40; ++j) {
            const std::uint32_t lead =
                1'000'000 + (j * 224'737u + static_cast<std::uint32_t>(k + 400) * 7'919u) % 9'000'000u;
            const std::string boundary = std::to_string(lead) + "4999999995";
            const std::uint64_t bits = nearest(lead, "4999999995", k);
            for (const std::uint64_t b : {bits, bits + 1}) {
                if (b >= 0x7ff0000000000000u || !just_above(b, boundary, k)) continue;
                ++close;
                close_below_1e_10 += k < -10;
                expect_both_routes(b, boundary + "e" + std::to_string(k) + ":");
            }
        }
    }
    // 54 such values, 23 of them below 1e-10: enough that a fast route
    // trusting an inexact estimate there is caught.
    EXPECT_GE(close, 40);
    EXPECT_GE(close_below_1e_10, 15);
}

// The 16-digit rounding carries through nines: 16 of them at the double
// nearest 10^k for many k (1e-299 is 9.99999999999999991...e-300), and at
// d.dddddd999999999 followed by 5, the carry running through nine nines,
// or through all sixteen into the exponent.
TEST(Exponent, CarriesThroughNinesAtEveryDecimalExponentMatchTheExactExpansion) {
    for (int k = -323; k <= 308; ++k) {
        for (const std::uint64_t bits : around(nearest(1'000'000, "", k))) {
            expect_both_routes(bits, "1e" + std::to_string(k) + ":");
        }
        for (const std::uint32_t lead : {1'999'999u, 1'234'567u, 9'999'999u}) {
            for (const std::uint64_t bits : around(nearest(lead, "9999999995", k))) {
                expect_both_routes(bits, std::to_string(lead) + "9999999995e" + std::to_string(k) + ":");
            }
        }
    }
}

TEST(Exponent, TheExactRouteCarriesSixteenNinesIntoTheExponent) {
    const std::uint64_t bits = nearest(1'000'000, "", -299);
    ASSERT_EQ(exact_expansion(bits).digits.substr(0, 17), "99999999999999999");
    ASSERT_EQ(exact_expansion(bits).exponent, -300);
    EXPECT_EQ(render_exact(bits), "1.000000e-299");
    EXPECT_EQ(rendered(bits), "1.000000e-299");
    EXPECT_EQ(render_exact(bits | 0x8000000000000000u), "-1.000000e-299");
}

}  // namespace
}  // namespace keyrake
