#pragma once

#include "index_format/index_header.hpp"
#include "report_output/report.hpp"

namespace keyrake {

void print_header_report(Report& report, const IndexHeader& header);

}  // namespace keyrake
