// keyrake-check's entries for FoxPro compact indexes: the compound .cdx
// (every tag) and the single-tag .idx.
#pragma once

#include "formats/format_module.hpp"
#include "index_check/check_job.hpp"

namespace keyrake {

int check_cdx(const check::CheckJob& job);

extern const FormatCheck CDX_CHECK;
extern const FormatCheck IDX_CHECK;

}  // namespace keyrake
