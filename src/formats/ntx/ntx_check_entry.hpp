// keyrake-check's entry for Clipper .ntx.
#pragma once

#include "index_check/check_job.hpp"

namespace keyrake {

int check_ntx(const check::CheckJob& job);

}  // namespace keyrake
