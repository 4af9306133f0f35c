// keyrake-check on a non-compact .idx: its one tree through the walk, its
// keys against the table in the same forms as the compact form's.
#pragma once

#include "index_check/check_job.hpp"

namespace keyrake::cdx {

int check_classic_idx(const check::CheckJob& job);

}  // namespace keyrake::cdx
