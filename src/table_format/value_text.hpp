// The texts DTOS() and STR() make of a value.
#pragma once

#include <cstddef>
#include <string>

namespace keyrake::table {

// The calendar date of a Julian day number, as YYYYMMDD; blanks for 0.
void date_text(double day, std::string& out);

// STR(): the number rounded half away from zero to `decimals` places (as
// its shortest decimal form reads), right-aligned in `length` characters.
// When that does not fit, as many decimals as fit (the point dropped with
// the last), rounded again from the number; asterisks only when the whole
// part and its sign do not fit.
void str_text(double value, std::size_t length, std::size_t decimals, std::string& out);

}  // namespace keyrake::table
