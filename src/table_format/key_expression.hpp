// A dBASE key expression, compiled once against a table's fields and then
// evaluated on each record without allocating (every node keeps its own
// buffer from record to record).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table_format/table_header.hpp"

namespace keyrake::table {

// A datetime is Visual FoxPro's DateTime, held as the milliseconds since
// the start of Julian day 0 (exact in a double for every day there is).
enum class ValueType { character, numeric, date, logical, datetime };

// Deeper nesting than this is refused, so that parsing never runs out of stack.
inline constexpr std::size_t MAX_EXPRESSION_DEPTH = 100;

class KeyExpression {
public:
    // Compiles `text` against the fields of `layout`; the reason it cannot be
    // evaluated, or "" when it can.
    std::string compile(std::string_view text, const TableLayout& layout);

    ValueType type() const;

    // Evaluates the expression on one record (record_length bytes, the flag
    // first). Then text() holds a character result, number() a numeric one
    // (a date's Julian day number).
    // `record_number` is what RECNO() gives.
    void evaluate(std::span<const std::uint8_t> record, std::uint32_t record_number = 0);
    std::string_view text() const;
    double number() const;
    // True when the value of the last record is not known: an empty
    // DateTime turned into text or a date, which Visual FoxPro's
    // documentation does not give.
    bool unknown() const { return unknown_; }

    enum class Op : std::uint8_t {
        field, text_literal, number_literal,
        concat, concat_moving_blanks, add, subtract, multiply, divide, negate,
        upper, lower, dtos, str, substr, left, right, rtrim, ltrim, val,
        alltrim, padr, padl, deleted, recno, iif, descend, bintoc, ttoc, ttod,
        equal, exactly_equal, not_equal, less, less_or_equal, greater, greater_or_equal,
        logical_and, logical_or, logical_not, logical_literal,
    };
    struct Node {
        Op op = Op::field;
        ValueType type = ValueType::character;
        std::uint32_t args[3] = {0, 0, 0};  // operand nodes, before this one
        std::uint8_t arg_count = 0;
        const Field* field = nullptr;
        const Field* null_flags = nullptr;  // the record's _NullFlags, for a field that may be NULL
        std::string text;   // a character value; kept from record to record
        double number = 0;  // a numeric value, or a date's Julian day
    };

private:
    std::vector<Node> nodes_;  // operands before their operator: the last is the root
    bool ansi_case_ = false;   // UPPER() and LOWER() in Windows-1252, not ASCII alone
    bool unknown_ = false;
};

}  // namespace keyrake::table
