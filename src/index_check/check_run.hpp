// keyrake-check as a function: arguments, the files, the two output sinks
// in; the exit status out. Every way a check can end comes back here, which
// writes the findings and picks the status; nothing below it exits.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "index_check/table_check.hpp"
#include "index_format/index_file.hpp"
#include "report_output/output_sink.hpp"

namespace keyrake::check {

class FindingWatcher;

inline constexpr int CHECK_SOUND = 0;    // no damage found (notes may be shown)
inline constexpr int CHECK_DAMAGED = 1;  // damage found
inline constexpr int CHECK_FAILED = 2;   // could not check

// Opens tables by path: the real file system in the tool, bytes in memory
// in the tests and the fuzzer.
class TableFileSystem {
public:
    virtual ~TableFileSystem() = default;
    // The table at `path`, read-only; null when it cannot be opened. It
    // belongs to the file system. `path` ends in a zero byte past its view.
    virtual TableSource* open(std::string_view path) = 0;
    // Why the last open that failed did, in words; empty when there is
    // nothing to say.
    virtual std::string open_failure() const { return {}; }
};

// `arguments` are those after the program name, each ending in a zero byte
// just past its view. Findings go to `out`, trouble to `trouble` as lines
// that begin "keyrake-check: ". A failed write to `out` ends with
// CHECK_FAILED and nothing on `trouble`: the caller knows why it failed.
// `watcher`, when given, is told of each finding as well.
int run_check(std::span<const std::string_view> arguments, IndexFileSystem& indexes, TableFileSystem& tables,
              OutputSink& out, OutputSink& trouble, FindingWatcher* watcher = nullptr);

}  // namespace keyrake::check
