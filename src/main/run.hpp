// The whole run of the tool as a function: arguments in, exit status out,
// the report written to a sink the caller supplies. Every way a run can end
// comes back here, which delivers all output and picks the status.
#pragma once

#include <span>
#include <string_view>

#include "index_format/index_file.hpp"
#include "report_output/output_sink.hpp"
#include "report_output/report.hpp"

namespace keyrake {

inline constexpr int EXIT_COMPLETE = 0;
inline constexpr int EXIT_ERROR = 1;

// `arguments` are those after the program name.
int run(std::span<const std::string_view> arguments, IndexFileSystem& files, OutputSink& out,
        Delivery delivery);

}  // namespace keyrake
