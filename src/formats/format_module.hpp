// What the tools know of an index format: one record per format, kept in
// the table of formats (format_table.cpp), the only place that names them.
// The run chooses a record by the file's extension or by --format=NAME and
// hands it the file; nothing else in the tools asks which format it is.
// keyrake-check finds the chosen format's check record there too.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "index_format/index_file.hpp"
#include "report_output/output_sink.hpp"
#include "report_output/report_printer.hpp"

namespace keyrake {

namespace check {
struct CheckJob;
}

// A keyrake run on one file, once its format is chosen.
struct DumpJob {
    std::string_view path;  // ends in a zero byte just past its view
    IndexFileSystem& files;
    OutputSink& out;
    Delivery delivery;
    std::optional<std::string_view> tag = {};  // --tag NAME: the one tag of a file of many to report
};

// The first bytes of a file, for a format to bid on: up to HEAD_SIZE of them.
inline constexpr std::size_t HEAD_SIZE = 1024;

struct FormatModule {
    std::string_view name;   // as --format= names it: "ndx"
    std::string_view title;  // as a message names it: "a dBASE III .ndx index"
    std::string_view maker;  // as a help text names it: "dBASE III (.ndx)"
    // The extensions that choose it, lower case, with the dot.
    std::span<const std::string_view> extensions;
    // How plainly `head` is this format's: 0 when its fields cannot be,
    // more the more of them agree.
    int (*bid)(std::span<const std::uint8_t> head);
    // keyrake's report of the file: the exit status.
    int (*dump)(const DumpJob& job);
    // Whether a file of the format holds many tags, one of which --tag NAME
    // may choose; a format of one index per file refuses --tag.
    bool tagged = false;
};

// What keyrake-check knows of a format: a record beside its FormatModule,
// in keyrake-check's library, so that keyrake itself holds no check.
struct FormatCheck {
    const FormatModule* format;
    // The check of the file: the exit status.
    int (*check)(const check::CheckJob& job);
};

}  // namespace keyrake
