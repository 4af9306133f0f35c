// keyrake-check's entry for Clipper .ntx.
#pragma once

#include "formats/format_module.hpp"
#include "index_check/check_job.hpp"

namespace keyrake {

int check_ntx(const check::CheckJob& job);

extern const FormatCheck NTX_CHECK;

}  // namespace keyrake
