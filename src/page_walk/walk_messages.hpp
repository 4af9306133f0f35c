#pragma once

#include "page_walk/walk_outcome.hpp"
#include "report_output/report.hpp"

namespace keyrake {

// The one line that tells why a walk stopped short; nothing for a complete
// walk or one whose output could not be written.
void print_walk_stop(Report& report, const WalkOutcome& outcome);

}  // namespace keyrake
