// The texts DTOS() and STR() make of a value.
#pragma once

#include <cstddef>
#include <string>

namespace keyrake::table {

// The calendar date of a Julian day number, as YYYYMMDD; blanks for 0.
void date_text(double day, std::string& out);

// STR(): the number rounded half away from zero to `decimals` places (as
// its shortest decimal form reads), right-aligned in `length` characters,
// or asterisks when it does not fit.
void str_text(double value, std::size_t length, std::size_t decimals, std::string& out);

}  // namespace keyrake::table
