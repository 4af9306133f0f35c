// The whole run of the tool as a function: arguments in, exit status out.
// Every way a run can end comes back here, which picks the status.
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

// `arguments` are those after the program name, each ending in a zero byte
// just past its view, as the command line's do. The .ndx run, told to a
// report the caller supplies: exactly one argument, the path, read as an
// .ndx whatever it is named.
int run(std::span<const std::string_view> arguments, IndexFileSystem& files, ReportEvents& report);

// The run told as text to `out`, all of it delivered before it returns:
// `PATH` in the format its extension names (an .ndx for any other), or
// `--format=NAME PATH` in that one.
int run(std::span<const std::string_view> arguments, IndexFileSystem& files, OutputSink& out,
        Delivery delivery);

}  // namespace keyrake
