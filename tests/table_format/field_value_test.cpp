// Numbers and dates as the records hold them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "table_format/field_value.hpp"

namespace keyrake::testing {
namespace {

double number(const std::string& text) {
    return table::parse_number({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

double day(const std::string& text) {
    return table::julian_day({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The C library reads these as the nearest double; the tests run in the
// "C" locale, where its decimal point is '.'.
double nearest(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

TEST(FieldValue, NumbersAreTheNearestDouble) {
    const std::string cases[] = {
        "123.45", "  -0.1", "0.000001", ".5", "1.", "-2.50", "0.1", "0.3", "99999999.99",
        "9007199254740993",          // 2^53 + 1: the tie goes to even
        "9007199254740995",          // 2^53 + 3: the tie goes up, to even
        "123456789012345678901234567890",
        "1e23", "8.5e-5", "2.2250738585072011e-308",  // just below the least normal
        "4.9406564584124654e-324",   // the least subnormal
        "2.4703282292062327e-324",   // just below half of it: 0
        "2.4703282292062328e-324",   // just above half of it
        "1.7976931348623157e308",
        "0.0000000000000000000000000000000000000000001234",
        "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797758720709633028641669288791094655554785194040263065748867150582068190890200070838367627385484581771153176447573027006985557136695962284291481986083493647529271907416844436551070434271155969950809304288017790417449779",
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(number(text), nearest(text)) << text;
    }
}

TEST(FieldValue, LongDigitStringsRoundAsAWhole) {
    // Half way between two doubles, then a nonzero digit far past the 780
    // digits that are kept: only that digit says to round up.
    std::string tie = "9007199254740993";
    std::string above = tie + "." + std::string(800, '0') + "1";
    EXPECT_EQ(number(tie), 9007199254740992.0);
    EXPECT_EQ(number(above), 9007199254740994.0);
    std::string many(900, '7');
    EXPECT_EQ(number(many), nearest(many));
}

TEST(FieldValue, RandomDecimalsMatchTheCLibrary) {
    std::mt19937_64 random(16);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        int digits = 1 + static_cast<int>(random() % 25);
        for (int d = 0; d < digits; ++d) text.push_back(static_cast<char>('0' + random() % 10));
        if (random() % 2) text.insert(random() % text.size(), ".");
        if (random() % 3 == 0) text += "e" + std::to_string(static_cast<int>(random() % 640) - 330);
        EXPECT_EQ(number(text), nearest(text)) << text;
    }
}

TEST(FieldValue, NumbersEndWhereTheirTextEnds) {
    EXPECT_EQ(number(""), 0.0);
    EXPECT_EQ(number("        "), 0.0);
    EXPECT_EQ(number("-"), 0.0);
    EXPECT_EQ(number("abc"), 0.0);
    EXPECT_EQ(number("  12.5xyz"), 12.5);
    EXPECT_EQ(number("12.5.3"), 12.5);
    EXPECT_EQ(number("3e"), 3.0);
    EXPECT_EQ(number("1e999"), HUGE_VAL);
    EXPECT_TRUE(std::signbit(number("-0.00")));
    // A leading plus is a sign, as dBASE writes and reads it.
    EXPECT_EQ(number("+5.00"), 5.0);
    EXPECT_EQ(number("   +5.00"), 5.0);
    EXPECT_EQ(number("+.5"), 0.5);
    EXPECT_EQ(number("+"), 0.0);
    EXPECT_EQ(number("+-5"), 0.0);
    EXPECT_EQ(number("++5"), 0.0);
}

TEST(FieldValue, DatesAreJulianDayNumbers) {
    EXPECT_EQ(day("20000101"), 2451545);
    EXPECT_EQ(day("19970909"), 2450701);
    EXPECT_EQ(day("19000301"), 2415080);
    EXPECT_EQ(day("        "), 0);
    EXPECT_EQ(day("1997-909"), 0);
    EXPECT_EQ(day("2000"), 0);
}

}  // namespace
}  // namespace keyrake::testing
