// The exponent of %e, now one copy from a table of signed exponents: at
// every decimal exponent a double has, both signs of the value, against
// printf's %e (whose single rounding agrees with the tool's two far from a
// rounding boundary, as 1.5 and 7.25 times a power of ten are).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "report_output/render_exponent.hpp"

namespace keyrake {
namespace {

// printf's d.dddddde+dd, its exponent widened to three digits.
std::string printf_three_digit_exponent(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6e", value);
    std::string s = text;
    const std::size_t e = s.find('e');
    const int exponent = std::atoi(s.c_str() + e + 1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return s.substr(0, e) + tail;
}

TEST(ExponentText, EveryDecimalExponentOfBothSignsMatchesPrintf) {
    for (int k = -323; k <= 308; ++k) {
        for (const char* lead : {"1.5", "7.25", "-1.5", "-7.25"}) {
            const double value = std::strtod((std::string(lead) + "e" + std::to_string(k)).c_str(), nullptr);
            if (value == 0 || std::abs(value) > 1.7e308) continue;
            char out[EXPONENT_TEXT_MAX];
            const std::string text(out, render_exponent(Binary64{std::bit_cast<std::uint64_t>(value)}, out));
            EXPECT_EQ(text, printf_three_digit_exponent(value)) << lead << "e" << k;
        }
    }
    // The smallest subnormal, 4.940656e-324: the one exponent below -323.
    char out[EXPONENT_TEXT_MAX];
    EXPECT_EQ(std::string(out, render_exponent(Binary64{1}, out)), "4.940656e-324");
    EXPECT_EQ(std::string(out, render_exponent(Binary64{0x8000000000000001u}, out)), "-4.940656e-324");
}

}  // namespace
}  // namespace keyrake
