// Edges of the table side that the main tables leave open: field names
// that fill their descriptor or end in blanks, a record read alone in the
// last block, a record named twice under another key, expressions at their
// limits, and dates turned to text and back.
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "support/index_builder.hpp"
#include "support/table_builder.hpp"
#include "table_format/field_value.hpp"
#include "table_format/findings_text.hpp"
#include "table_format/key_expression.hpp"
#include "table_format/table_header.hpp"
#include "table_format/value_text.hpp"

namespace keyrake::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

table::TableLayout layout_of(const Bytes& bytes) {
    table::TableLayout layout;
    EXPECT_EQ(table::decode_prefix(std::span<const std::uint8_t, 32>(bytes.data(), 32), layout), "");
    EXPECT_EQ(table::decode_fields(bytes, layout), "");
    return layout;
}

TEST(TableGaps, FieldNamesFillingTheirElevenBytesOrEndingInBlanks) {
    Bytes bytes = TableBuilder({{"A", 'C', 4}, {"B", 'N', 4}}).bytes();
    const char eleven[] = "ABCDEFGHIJK";  // no zero byte after it: the type follows
    std::copy_n(eleven, 11, bytes.begin() + 32);
    const char blanks[] = "CODE       ";
    std::copy_n(blanks, 11, bytes.begin() + 64);
    const table::TableLayout layout = layout_of(bytes);
    ASSERT_EQ(layout.fields.size(), 2u);
    EXPECT_EQ(layout.fields[0].name, "ABCDEFGHIJK");
    EXPECT_EQ(layout.fields[1].name, "CODE");
    EXPECT_EQ(layout.find("abcdefghijk"), &layout.fields[0]);
}

std::vector<std::string> findings_of(const Bytes& table, const char* expression, std::uint16_t key_length,
                                     const std::vector<LeafEntry>& entries) {
    const std::string text(expression);
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    check::IndexKeys keys{KeyKind::character, key_length, false, bytes};
    FindingsText findings;
    check_table_in_memory(table, keys, entries, findings);
    return findings.lines;
}

TEST(TableGaps, ARecordNamedTwiceKeepsItsFirstEntry) {
    TableBuilder builder({{"CODE", 'C', 4}});
    builder.record({"A"}).record({"B"});
    const std::vector<LeafEntry> entries = {{1, 0, 1, text_key("A", 4)}, {1, 1, 2, text_key("B", 4)},
                                            {1, 2, 1, text_key("Z", 4)}};
    EXPECT_EQ(findings_of(builder.bytes(), "CODE", 4, entries),
              (Lines{"record_twice page=1 entry=2 record=1 key='Z   '",
                     "key_mismatch page=1 entry=2 record=1 key='Z   ' table='A   '"}));
}

TEST(TableGaps, TheLastRecordAloneInItsBlockIsChecked) {
    // Records longer than half a block are read one a block.
    TableBuilder builder({{"CODE", 'C', 40000}});
    builder.record({"A"}).record({"B"});
    const std::vector<LeafEntry> entries = {{1, 0, 1, text_key("A", 4)}, {1, 1, 2, text_key("X", 4)}};
    EXPECT_EQ(findings_of(builder.bytes(), "CODE", 4, entries),
              (Lines{"key_mismatch page=1 entry=1 record=2 key='X   ' table='B   '"}));
    EXPECT_EQ(findings_of(builder.bytes(), "CODE", 4, {entries[0]}),
              (Lines{"record_missing record=2 through=2"}));
}

class ExpressionGaps : public ::testing::Test {
protected:
    ExpressionGaps() {
        TableBuilder builder({{"NAME", 'C', 10}, {"AMOUNT", 'N', 8, 2}, {"N2", 'N', 4}, {"BORN", 'D', 8}});
        builder.record({"Smith", "123.45", "7", "20000101"});
        table_ = builder.bytes();
        layout_ = layout_of(table_);
        record_ = std::span<const std::uint8_t>(table_).subspan(layout_.header_length, layout_.record_length);
    }

    std::variant<std::string, double> value(const std::string& text) {
        table::KeyExpression expression;
        std::string reason = expression.compile(text, layout_);
        if (!reason.empty()) return "error: " + reason;
        expression.evaluate(record_);
        if (expression.type() == table::ValueType::character) return std::string(expression.text());
        return expression.number();
    }

    Bytes table_;
    table::TableLayout layout_;
    std::span<const std::uint8_t> record_;
};

using Value = std::variant<std::string, double>;

TEST_F(ExpressionGaps, Values) {
    const std::pair<std::string, Value> cases[] = {
        {"STR(n2,0)", "7"},  // never narrower than one character
        {"STR(amount,20,12)", "    123.450000000000"},
        {"STR(amount,22,16)", "   123.450000000000000"},  // at most 15 decimals
        {"LTRIM('   ')+'x'", "x"},
        {"name\t+\t'!'", "Smith     !"},
        {".5+n2", 7.5},
        {"VAL('1e1000')", HUGE_VAL},
        {"STR(n2/0,4)", "****"},
        {"STR(-0.5,5,1)", " -0.5"},
        {"DTOS(born+2921939)", "99991231"},  // the last day of the year 9999
        {"DTOS(born+2921940)", "        "},  // past the years of four digits
        {"(n2", "error: the expression ends too soon"},
        {"n2-born", "error: '-' between a numeric and a date value"},
        {"n2+born", 2451552.0},
        {std::string(100, '(') + "n2" + std::string(100, ')'), 7.0},
        {std::string(101, '(') + "n2" + std::string(101, ')'), "error: it nests deeper than 100 levels"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(value(text), expected) << text.substr(0, 40);
    }
}

TEST(TableGaps, EveryDayOfFourCenturiesTurnsToItsDayNumberAndBack) {
    const auto days_in = [](int year, int month) {
        static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return month == 2 && leap ? 29 : days[month - 1];
    };
    double expected = 2378497;  // 1800-01-01
    std::string text;
    for (int year = 1800; year < 2200; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= days_in(year, month); ++day, ++expected) {
                const std::string date = std::to_string(year * 10000 + month * 100 + day);
                const double number =
                    table::julian_day({reinterpret_cast<const std::uint8_t*>(date.data()), date.size()});
                table::date_text(number, text);
                if (number != expected || text != date) {
                    ADD_FAILURE() << date << " gives day " << number << ", which reads as " << text;
                    return;
                }
            }
        }
    }
}

}  // namespace
}  // namespace keyrake::testing
