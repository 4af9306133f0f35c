// keyrake-check's entry for dBASE III .ndx.
#pragma once

#include "index_check/check_job.hpp"

namespace keyrake {

int check_ndx(const check::CheckJob& job);

}  // namespace keyrake
