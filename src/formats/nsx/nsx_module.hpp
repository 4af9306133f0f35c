// SIx / Harbour .nsx: many tags per file, 1024-byte pages, branch keys real
// keys with records of their own, leaf keys compressed against the key before.
#pragma once

#include "formats/format_module.hpp"

namespace keyrake {

extern const FormatModule NSX_FORMAT;

}  // namespace keyrake
