// Decimal to binary64, correctly rounded (ties to even) as strtod does, but
// with no locale: exact products and quotients of big integers where the
// quick way (both operands exact doubles) does not hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keyrake::table {

// Past this many significant digits, later digits only break ties: the
// longest decimal any double needs exactly is 767 digits.
inline constexpr std::size_t MAX_DIGITS = 780;

// The nearest double to the integer of `count` decimal digits (values 0-9,
// the first not 0; count at most MAX_DIGITS + 1) times 10^exponent, for
// exponents within +-2000.
double nearest_double(const std::uint8_t* digits, std::size_t count, int exponent);

}  // namespace keyrake::table
