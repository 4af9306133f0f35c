// keyrake-check's entry for dBASE III .ndx.
#pragma once

#include "formats/format_module.hpp"
#include "index_check/check_job.hpp"

namespace keyrake {

int check_ndx(const check::CheckJob& job);

extern const FormatCheck NDX_CHECK;

}  // namespace keyrake
