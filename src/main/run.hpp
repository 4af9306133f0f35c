// The whole run of the tool as a function: arguments in, exit status out,
// what it finds told to a report the caller supplies. Every way a run can
// end comes back here, which tells the report and picks the status.
#pragma once

#include <span>
#include <string_view>

#include "index_format/index_file.hpp"
#include "report_output/output_sink.hpp"
#include "report_output/report_events.hpp"
#include "report_output/report_printer.hpp"

namespace keyrake {

inline constexpr int EXIT_COMPLETE = 0;
inline constexpr int EXIT_ERROR = 1;

// `arguments` are those after the program name (only whether there is
// exactly one matters, and that one), each ending in a zero byte just past
// its view, as the command line's do.
int run(std::span<const std::string_view> arguments, IndexFileSystem& files, ReportEvents& report);

// The same run told as text to `out`, all of it delivered before it returns.
int run(std::span<const std::string_view> arguments, IndexFileSystem& files, OutputSink& out,
        Delivery delivery);

}  // namespace keyrake
