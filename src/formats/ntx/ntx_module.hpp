// Clipper .ntx: one index per file, 1024-byte pages, each page a slot
// table over its items, branch keys real keys with records of their own.
#pragma once

#include "formats/format_module.hpp"

namespace keyrake {

extern const FormatModule NTX_FORMAT;

}  // namespace keyrake
