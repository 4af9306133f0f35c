// Key expressions over one record: each function and operator, and the
// reasons an expression cannot be evaluated.
#include <gtest/gtest.h>

#include <variant>

#include "support/table_builder.hpp"
#include "table_format/key_expression.hpp"

namespace keyrake::testing {
namespace {

class KeyExpressionTest : public ::testing::Test {
protected:
    KeyExpressionTest() {
        TableBuilder builder({{"NAME", 'C', 10},
                              {"FIRST", 'C', 8},
                              {"AMOUNT", 'N', 8, 2},
                              {"NEG", 'N', 6, 2},
                              {"BLANK", 'N', 5},
                              {"BORN", 'D', 8},
                              {"FLAG", 'L', 1},
                              {"NOTES", 'M', 10},
                              {"WIDE", 'C', 300}});
        builder.record({"Smith", "Ann", "123.45", "-2.50", "", "20000101", "T", "1", "wide"});
        table_ = builder.bytes();
        table::decode_prefix(std::span<const std::uint8_t, 32>(table_.data(), 32), layout_);
        table::decode_fields(table_, layout_);
        record_ = std::span<const std::uint8_t>(table_).subspan(layout_.header_length, layout_.record_length);
    }

    // The expression's value on the record, or the reason it has none.
    std::variant<std::string, double> value(const std::string& text) {
        table::KeyExpression expression;
        std::string reason = expression.compile(text, layout_);
        if (!reason.empty()) return "error: " + reason;
        expression.evaluate(record_, 7);
        if (expression.type() == table::ValueType::character) return std::string(expression.text());
        return expression.number();
    }

    std::vector<std::uint8_t> table_;
    table::TableLayout layout_;
    std::span<const std::uint8_t> record_;
};

using Value = std::variant<std::string, double>;

TEST_F(KeyExpressionTest, Values) {
    const std::pair<const char*, Value> cases[] = {
        {"name", "Smith     "},
        {"NaMe", "Smith     "},
        {"NAME+FIRST", "Smith     Ann     "},
        {"name-first", "SmithAnn          "},
        {"name - 'x' - 'y'", "Smithxy     "},
        {"UPPER(name)", "SMITH     "},
        {"lower(NAME)", "smith     "},
        {"TRIM(name)+'!'", "Smith!"},
        {"RTRIM(name)+\"!\"", "Smith!"},
        {"LTRIM('  a ')", "a "},
        {"SUBSTR(name,2,3)", "mit"},
        {"SUBSTR(name,4)", "th     "},
        {"SUBSTR(name,20)", ""},
        {"SUBSTR(name,0,2)", "Sm"},
        {"LEFT(name,2)", "Sm"},
        {"LEFT(name,99)", "Smith     "},
        {"RIGHT(TRIM(name),2)", "th"},
        {"DTOS(born)", "20000101"},
        {"DTOS(born+31)", "20000201"},
        {"DTOS(born-1)", "19991231"},
        {"STR(amount)", "       123"},
        {"STR(amount,8,2)", "  123.45"},
        {"STR(amount,5,1)", "123.5"},
        {"STR(2.675,5,2)", " 2.68"},  // half away from zero, as the decimal reads
        {"STR(2.5,1)", "3"},
        {"STR(neg,6,1)", "  -2.5"},
        {"STR(-0.4)", "         0"},
        {"STR(9.96,4,1)", "10.0"},
        {"STR(amount,2)", "**"},
        {"STR(999.5,3)", "***"},
        {"STR(-12,3)", "-12"},
        {"STR(-12,2)", "**"},
        {"STR(blank,3)", "  0"},
        {"STR(amount, 7, 2)+name", " 123.45Smith     "},
        {"((((name))))", "Smith     "},
        {"'lit'+\"x\"", "litx"},
        {"LEFT(wide,4)", "wide"},
        {"amount", 123.45},
        {"amount+neg", 123.45 + -2.5},
        {"amount-neg*2", 123.45 - -2.5 * 2},
        {"amount/2", 123.45 / 2},
        {"-amount", -123.45},
        {"blank", 0.0},
        {"born", 2451545.0},
        {"born-born", 0.0},
        {"VAL('12.5abc')+1", 13.5},
        {"VAL('+5')", 5.0},
        {"VAL(' +2.5')+1", 3.5},
        {"VAL('-+5')", 0.0},
        {"VAL(STR(amount,8,2))", 123.45},
        {"1.5", 1.5},
        // What Clipper's indexes and their FOR conditions use.
        {"ALLTRIM('  a b ')+'!'", "a b!"},
        {"PADR(TRIM(name),7)+'!'", "Smith  !"},
        {"PADL(TRIM(name),7,'*')", "**Smith"},
        {"PADR(name,3)", "Smi"},
        {"FIELD->name", "Smith     "},
        {"people->FIRST", "Ann     "},
        {"IIF(flag, name, first)", "Smith     "},
        {"IIF(.NOT. flag, 1, 2)", 2.0},
        {"RECNO()", 7.0},
        {"DELETED()", 0.0},
        {"!Deleted()", 1.0},
        {"amount>40", 1.0},
        {"amount<=123.45 .and. neg<0", 1.0},
        {"amount < 100 .OR. neg >= 0", 0.0},
        {"name = 'Smi'", 1.0},
        {"name == 'Smi'", 0.0},
        {"name <> 'Smi'", 0.0},
        {"name != 'Jones'", 1.0},
        {"born > born - 1", 1.0},
        {".T. .AND. .NOT. .F.", 1.0},
        // DESCEND(): each byte c of a text as 256 - c, a logical turned over.
        {"DESCEND('AZ a')", "\xbf\xa6\xe0\x9f"},
        {"DESCEND(DESCEND(name))", "Smith     "},
        {"DESCEND(UPPER(first))+'!'", "\xbf\xb2\xb2\xe0\xe0\xe0\xe0\xe0!"},
        {"DESCEND(flag)", 0.0},
        {"DESCEND(amount > 200)", 1.0},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(value(text), expected) << text;
    }
}

// STR() gives asterisks only when the whole part and its sign do not fit;
// otherwise it drops decimals, rounding again, until the number fits.
TEST_F(KeyExpressionTest, StrDropsDecimalsBeforeItGivesAsterisks) {
    const std::pair<const char*, const char*> cases[] = {
        {"STR(123.456,5,2)", "123.5"},
        {"STR(99.999,5,2)", "100.0"},     // the rounding carries into the whole part
        {"STR(99.999,4,2)", " 100"},      // and then the point goes too
        {"STR(99.999,3,2)", "100"},
        {"STR(12345.67,6,2)", " 12346"},  // no point with no digit after it
        {"STR(12345.67,5,2)", "12346"},
        {"STR(12345.67,4,2)", "****"},
        {"STR(99999.5,5,2)", "*****"},    // 100000 with no decimals: six digits
        {"STR(-123.456,6,2)", "-123.5"},
        {"STR(-123.456,5,2)", " -123"},
        {"STR(-123.456,4,2)", "-123"},
        {"STR(-123.456,3,2)", "***"},     // the sign does not fit
        {"STR(-0.04,4,2)", " 0.0"},       // -0.0 is zero, so it has no sign
        {"STR(1.45,3,2)", "1.5"},         // from 1.45, not from a rounded 1.45
        {"STR(1.449,3,2)", "1.4"},        // from the number: not 1.45 then 1.5
        {"STR(0.5,1,3)", "1"},
        {"STR(amount,6,2)", "123.45"},
        {"STR(amount,5,2)", "123.5"},
        {"STR(amount,4,2)", " 123"},
        {"STR(amount,3,2)", "123"},
        {"STR(neg,3,2)", " -3"},          // -2.50, half away from zero
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(value(text), Value(std::string(expected))) << text;
    }
}

// BINTOC(): the integer in 1, 2 or 4 bytes (4 by default), most
// significant first, its sign bit toggled: the bytes sort as the numbers.
TEST_F(KeyExpressionTest, Bintoc) {
    using namespace std::string_literals;
    const std::pair<const char*, std::string> cases[] = {
        {"BINTOC(amount)", "\x80\x00\x00\x7b"s},  // 123.45: its integer part
        {"BINTOC(amount, 4)", "\x80\x00\x00\x7b"s},
        {"BINTOC(amount,2)", "\x80\x7b"s},
        {"bintoc(amount,1)", "\xfb"s},
        {"BINTOC(neg)", "\x7f\xff\xff\xfe"s},  // -2.50 toward zero: -2
        {"BINTOC(neg,2)", "\x7f\xfe"s},
        {"BINTOC(neg,1)", "\x7e"s},
        {"BINTOC(0,1)", "\x80"s},
        {"BINTOC(-1,2)", "\x7f\xff"s},
        {"BINTOC(-128,1)", "\x00"s},
        {"BINTOC(127,1)", "\xff"s},
        {"BINTOC(-2147483648)", "\x00\x00\x00\x00"s},
        {"BINTOC(2147483647)", "\xff\xff\xff\xff"s},
        {"BINTOC(blank)+name", "\x80\x00\x00\x00Smith     "s},
        {"BINTOC(RECNO(),2)", "\x80\x07"s},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(value(text), Value(expected)) << text;
    }
}

TEST_F(KeyExpressionTest, Reasons) {
    std::string deep = std::string(10000, '(') + "name" + std::string(10000, ')');
    std::string signs = std::string(10000, '-') + "1";
    std::string calls;
    for (int i = 0; i < 10000; ++i) calls += "UPPER(";
    calls += "name" + std::string(10000, ')');
    const std::pair<std::string, std::string> cases[] = {
        {"nosuch", "field NOSUCH is not in the table"},
        {"notes", "field NOTES is of type M, which the check cannot evaluate"},
        {"CTOD(name)", "function CTOD() is not one the check evaluates"},
        {"name+amount", "'+' between a character and a numeric value"},
        {"amount-name", "'-' between a numeric and a character value"},
        {"name*2", "'*' between a character and a numeric value"},
        {"-name", "a sign before a character value"},
        {"STR(name)", "STR() wants a numeric value as argument 1, not a character one"},
        {"SUBSTR(name)", "SUBSTR() takes 2 to 3 arguments, not 1"},
        {"UPPER(name,1)", "UPPER() takes 1 arguments, not 2"},
        {"UPPER(name", "the expression ends too soon"},
        {"name)", "unexpected ')' at position 5"},
        {"name @ 1", "unexpected '@' at position 6"},
        {"name # 1", "'#' between a character and a numeric value"},
        {"IIF(name, 1, 2)", "IIF() wants a logical value as argument 1"},
        {"amount > 1 .AND. name", "'.AND.' between a logical and a character value"},
        {".NOT. name", ".NOT. before a character value"},
        {"MYFUNC(name)", "function MYFUNC() is not one the check evaluates"},
        {"DESCEND(amount)", "DESCEND() of a numeric value gives a number the check does not know"},
        {"DESCEND(born)", "DESCEND() of a date value gives a number the check does not know"},
        {"STR(DESCEND(born))+name", "DESCEND() of a date value gives a number the check does not know"},
        {"DESCEND(name, 1)", "DESCEND() takes 1 arguments, not 2"},
        {"BINTOC(name)", "BINTOC() wants a numeric value as argument 1, not a character one"},
        {"BINTOC(amount, 8)", "BINTOC() of another size than a literal 1, 2 or 4 is not one the check evaluates"},
        {"BINTOC(amount, blank)", "BINTOC() of another size than a literal 1, 2 or 4 is not one the check evaluates"},
        {"BINTOC(amount, 'S')", "BINTOC() wants a numeric value as argument 2, not a character one"},
        {"BINTOC(amount, 4, 1)", "BINTOC() takes 1 to 2 arguments, not 3"},
        {"TTOC(born)", "TTOC() without a literal 1 or 3 gives the form of the session's SET DATE and SET HOURS, which the index does not record"},
        {"TTOC(born, 2)", "TTOC() without a literal 1 or 3 gives the form of the session's SET DATE and SET HOURS, which the index does not record"},
        {"TTOC(born, amount)", "TTOC() without a literal 1 or 3 gives the form of the session's SET DATE and SET HOURS, which the index does not record"},
        {"TTOC(born, '1')", "TTOC() wants a numeric value as argument 2, not a character one"},
        {"TTOC(name, 1)", "TTOC() wants a DateTime or date value as argument 1, not a character one"},
        {"TTOD(born)", "TTOD() wants a DateTime value as argument 1, not a date one"},
        {"'abc", "unexpected ''' at position 1"},
        {"", "the expression is empty"},
        {"   ", "the expression is empty"},
        {deep, "it nests deeper than 100 levels"},
        {signs, "it nests deeper than 100 levels"},
        {calls, "it nests deeper than 100 levels"},
    };
    for (const auto& [text, reason] : cases) {
        EXPECT_EQ(value(text), Value("error: " + reason)) << text.substr(0, 40);
    }
}

// A date is taken at midnight by TTOC().
TEST_F(KeyExpressionTest, TtocOfADate) {
    EXPECT_EQ(value("TTOC(born, 1)"), Value("20000101000000"));
    EXPECT_EQ(value("TTOC(born + 1, 3)"), Value("2000-01-02T00:00:00"));
}

// Visual FoxPro's DateTime fields: the Julian day and the milliseconds
// since midnight, each four bytes little-endian.
class DateTimeTest : public ::testing::Test {
protected:
    static std::string moment(std::uint32_t day, std::uint32_t ms) {
        std::string bytes(8, '\0');
        for (int i = 0; i < 4; ++i) {
            bytes[static_cast<std::size_t>(i)] = static_cast<char>(day >> (8 * i));
            bytes[static_cast<std::size_t>(4 + i)] = static_cast<char>(ms >> (8 * i));
        }
        return bytes;
    }

    DateTimeTest() {
        TableBuilder builder({{"T", 'T', 8}, {"E", 'T', 8}, {"D", 'T', 8}, {"B", 'D', 8}}, 0x30);
        // 2000-01-01 13:05:09.999, an empty DateTime, day 0 with a time, a date.
        builder.record({moment(2451545, 47109999), std::string(8, '\0'), moment(0, 1000), "20240229"});
        table_ = builder.bytes();
        table::decode_prefix(std::span<const std::uint8_t, 32>(table_.data(), 32), layout_);
        table::decode_fields(table_, layout_);
        record_ = std::span<const std::uint8_t>(table_).subspan(layout_.header_length, layout_.record_length);
    }

    // The value, "?" after it when the evaluator says it is not known.
    std::string value(const std::string& text) {
        table::KeyExpression expression;
        const std::string reason = expression.compile(text, layout_);
        if (!reason.empty()) return "error: " + reason;
        expression.evaluate(record_, 1);
        std::string out = expression.type() == table::ValueType::character ? std::string(expression.text())
                                                                            : std::to_string(expression.number());
        return expression.unknown() ? out + "?" : out;
    }

    std::vector<std::uint8_t> table_;
    table::TableLayout layout_;
    std::span<const std::uint8_t> record_;
};

TEST_F(DateTimeTest, Values) {
    const std::pair<std::string, std::string> cases[] = {
        {"TTOC(t, 1)", "20000101130509"},  // the milliseconds dropped
        {"TTOC(t, 3)", "2000-01-01T13:05:09"},
        {"DTOS(TTOD(t))", "20000101"},
        {"DTOS(t)", "20000101"},
        {"TTOC(t, 1) + DTOS(b)", "2000010113050920240229"},
        {"IIF(t > e, 'later', 'sooner')", "later"},
        // Empty: what Visual FoxPro gives is not documented.
        {"TTOC(e, 1)", "              ?"},
        {"TTOC(e, 3)", "                   ?"},
        {"DTOS(TTOD(e))", "        ?"},
        {"TTOC(d, 1)", "              ?"},
        {"UPPER(TTOC(t, 1)) + TTOC(e, 1)", "20000101130509              ?"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(value(text), expected) << text;
}

TEST_F(DateTimeTest, Reasons) {
    const std::pair<std::string, std::string> cases[] = {
        {"TTOC(t)", "TTOC() without a literal 1 or 3 gives the form of the session's SET DATE and SET HOURS, which the index does not record"},
        {"TTOC(t, 2)", "TTOC() without a literal 1 or 3 gives the form of the session's SET DATE and SET HOURS, which the index does not record"},
        {"t + 1", "'+' between a DateTime and a numeric value"},
        {"t - b", "'-' between a DateTime and a date value"},
        {"STR(t)", "STR() wants a numeric value as argument 1, not a DateTime one"},
        {"t = b", "'=' between a DateTime and a date value"},
    };
    for (const auto& [text, reason] : cases) EXPECT_EQ(value(text), "error: " + reason) << text;
    table::KeyExpression expression;
    ASSERT_EQ(expression.compile("t", layout_), "");
    EXPECT_EQ(expression.type(), table::ValueType::datetime);
}

TEST_F(KeyExpressionTest, TypesOfResults) {
    table::KeyExpression expression;
    ASSERT_EQ(expression.compile("born", layout_), "");
    EXPECT_EQ(expression.type(), table::ValueType::date);
    ASSERT_EQ(expression.compile("flag", layout_), "");
    EXPECT_EQ(expression.type(), table::ValueType::logical);
    ASSERT_EQ(expression.compile("DTOS(born)", layout_), "");
    EXPECT_EQ(expression.type(), table::ValueType::character);
}

}  // namespace
}  // namespace keyrake::testing
