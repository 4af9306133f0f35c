// dBASE III .ndx: the format the tool has always read, and the one it reads
// any file as that names no other. Its layout is in src/index_format/, its
// report in src/report_output/, its walk in src/page_walk/page_walk.*.
#pragma once

#include <span>
#include <string_view>

#include "formats/format_module.hpp"
#include "report_output/report_events.hpp"

namespace keyrake {

extern const FormatModule NDX_FORMAT;

// keyrake's run on the .ndx at `path`, told to `report`: the exit status.
int dump_ndx(std::string_view path, IndexFileSystem& files, ReportEvents& report);

}  // namespace keyrake
