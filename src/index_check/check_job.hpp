// One keyrake-check run on one index, once its format is chosen: what the
// format's check entry (FormatModule::check) is handed.
#pragma once

#include <optional>
#include <string_view>

#include "index_check/check_run.hpp"
#include "index_check/finding_watcher.hpp"
#include "index_check/output_buffer.hpp"
#include "index_format/index_file.hpp"
#include "report_output/output_sink.hpp"

namespace keyrake::check {

struct CheckJob {
    bool json = false;
    std::string_view index;  // each path ends in a zero byte just past its view
    std::optional<std::string_view> table;
    std::optional<std::string_view> tag;  // --tag NAME: the one tag of a file of many to check
    IndexFileSystem& indexes;
    TableFileSystem& tables;
    OutputBuffer& out;
    OutputSink& trouble;
    FindingWatcher* watcher = nullptr;  // told of each finding too, when there is one
};

}  // namespace keyrake::check
