// What a dump made one way or the other leaves behind, for comparing a
// format's fast path (whole pages or blocks printed in one go) with the same
// dump told line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "index_builder.hpp"  // Bytes
#include "report_output/report_printer.hpp"  // Delivery

namespace keyrake::testing {

struct PathOutcome {
    int status;
    std::uint64_t printed;           // bytes of report, written or dropped
    std::string text;                // as the sink kept it
    std::vector<std::size_t> sizes;  // every write asked for
    std::size_t told_fast;           // pages or blocks told through the fast path
};

// A format's dump of `index` as keyrake's run makes it, through the fast
// path when `fast` (and the report takes it); the sink fails write
// `fail_at` (SIZE_MAX: none), keeping `kept_of_failed` bytes of it.
using DumpPath = PathOutcome (*)(const Bytes& index, Delivery delivery, bool fast, std::size_t fail_at,
                                 std::size_t kept_of_failed);

}  // namespace keyrake::testing
