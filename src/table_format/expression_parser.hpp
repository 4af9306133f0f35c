// The parser of key expressions: recursive descent over the text, each
// level of nesting counted, so that past MAX_EXPRESSION_DEPTH it gives up
// before the stack could. It lays out the nodes operands first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "table_format/key_expression.hpp"

namespace keyrake::table {

// Appends the nodes of `text` to `nodes`, the root last; the reason it
// cannot be evaluated against `layout`, or "" when it can.
std::string parse_expression(std::string_view text, const TableLayout& layout,
                             std::vector<KeyExpression::Node>& nodes);

}  // namespace keyrake::table
