#pragma once

#include "report_output/report.hpp"

namespace keyrake {

// The closing line of a run, after the usage text and after a failed header
// read. The board's telephone number is a build setting.
int print_credit_line(Report& report);

}  // namespace keyrake
