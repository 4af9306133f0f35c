#include "table_format/key_expression.hpp"

namespace keyrake::table {

std::string KeyExpression::compile(std::string_view, const TableLayout&) {
    return "not yet evaluated";
}

ValueType KeyExpression::type() const { return ValueType::character; }

void KeyExpression::evaluate(std::span<const std::uint8_t>) {}

std::string_view KeyExpression::text() const { return {}; }

double KeyExpression::number() const { return 0; }

}  // namespace keyrake::table
