// The checks every format's fast path passes against its line-by-line
// dump: the same bytes in writes of the same sizes, the same status and
// the same count of report, to a file or pipe and to a terminal, and when a
// write fails whole or after taking part of its bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "path_outcome.hpp"

namespace keyrake::testing {

struct FastPathCase {
    std::string name;
    Bytes bytes;
    int status;             // of a run whose writes all succeed
    std::size_t told_fast;  // pages or blocks the fast path tells, in blocks
};

// In blocks: the fast path runs for `told_fast` pages, the line-by-line one
// for none, and both give the same outcome.
void expect_fast_path_in_blocks(const std::vector<FastPathCase>& cases, DumpPath dump);

// To a terminal: line by line, the fast path telling nothing, the bytes
// of the dump in blocks.
void expect_terminal_line_by_line(const std::vector<FastPathCase>& cases, DumpPath dump);

// Write `fail_at` fails, whole or after taking part of its bytes: the same
// writes asked for, the same bytes kept, the same status and count.
void expect_failed_writes_end_both_alike(const std::vector<FastPathCase>& cases, DumpPath dump);

}  // namespace keyrake::testing
