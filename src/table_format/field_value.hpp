// The values a record's fields hold as text: numbers ("  12.50", blank for
// zero) and dates ("YYYYMMDD").
#pragma once

#include <cstdint>
#include <span>

namespace keyrake::table {

// The number the text starts with after leading blanks, as the nearest
// double (as strtod reads it, whatever the locale); 0 when there is none.
double parse_number(std::span<const std::uint8_t> text);

// The Julian day number of a YYYYMMDD date (2451545 for 20000101); 0 for a
// blank or unreadable date.
double julian_day(std::span<const std::uint8_t> text);

}  // namespace keyrake::table
