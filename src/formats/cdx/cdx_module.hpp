// FoxPro compact indexes: the compound .cdx (and Visual FoxPro's .dcx) of
// many tags, and the single-tag compact .idx; 512-byte nodes, compressed
// leaves, interior entries that repeat their child's last key.
#pragma once

#include "formats/format_module.hpp"

namespace keyrake {

extern const FormatModule CDX_FORMAT;
extern const FormatModule IDX_FORMAT;

}  // namespace keyrake
