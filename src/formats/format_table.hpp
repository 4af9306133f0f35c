// The table of formats and the choice among them, in one place.
#pragma once

#include <span>
#include <string_view>

#include "formats/format_module.hpp"

namespace keyrake {

// Every format, the one that reads any bytes (.ndx) first.
std::span<const FormatModule* const> formats();

// The format --format=NAME names, or null.
const FormatModule* format_named(std::string_view name);

// The format the path's extension names (any case); .ndx for any other
// path, as the tool has always read every file.
const FormatModule& format_for_path(std::string_view path);

// keyrake-check's record for `format`, or null when it checks no such format.
const FormatCheck* format_check(const FormatModule& format);

// The format whose fields `head` fits best, or null when none of them fits.
const FormatModule* format_the_bytes_look_like(std::span<const std::uint8_t> head);

}  // namespace keyrake
