// The dBASE IV .mdx record of the table of formats.
#pragma once

#include "formats/format_module.hpp"

namespace keyrake {

extern const FormatModule MDX_FORMAT;

}  // namespace keyrake
