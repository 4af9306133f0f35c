// keyrake-check's entry for SIx / Harbour .nsx.
#pragma once

#include "formats/format_module.hpp"
#include "index_check/check_job.hpp"

namespace keyrake {

int check_nsx(const check::CheckJob& job);

extern const FormatCheck NSX_CHECK;

}  // namespace keyrake
