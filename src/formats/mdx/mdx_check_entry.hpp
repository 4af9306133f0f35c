// keyrake-check's record of the dBASE IV .mdx format.
#pragma once

#include "formats/format_module.hpp"

namespace keyrake {

extern const FormatCheck MDX_CHECK;

}  // namespace keyrake
