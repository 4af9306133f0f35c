#include "table_format/field_value.hpp"

namespace keyrake::table {

double parse_number(std::span<const std::uint8_t>) { return 0; }

double julian_day(std::span<const std::uint8_t>) { return 0; }

}  // namespace keyrake::table
