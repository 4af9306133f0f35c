#include "table_format/table_header.hpp"

namespace keyrake::table {

const Field* TableLayout::find(std::string_view) const { return nullptr; }

std::string decode_prefix(std::span<const std::uint8_t, PREFIX_SIZE>, TableLayout&) { return {}; }

std::string decode_fields(std::span<const std::uint8_t>, TableLayout&) { return {}; }

}  // namespace keyrake::table
