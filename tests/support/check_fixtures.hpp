// Small indexes (and tables) built field by field, each showing what
// keyrake-check finds in it: the one table of the check's cases, shared by
// its tests and the fuzzer's seeds.
#pragma once

#include <string>
#include <vector>

#include "index_builder.hpp"

namespace keyrake::testing {

struct CheckFixture {
    std::string name;
    Bytes index;
    Bytes table;          // none: the index is checked alone
    std::string findings;  // the --json lines, the summary line left out
};

// The header of most fixtures: 8-byte character keys 16 bytes apart,
// 31 a page, with `pages` pages counted (the header's among them).
HeaderFields character_header(std::uint32_t root, std::uint32_t pages);

std::vector<CheckFixture> check_fixtures();

// 5,000 leaf entries that all name record 0: a finding an entry, and in
// JSON, which has no cap, output of several of the check's large writes.
Bytes records_zero();

}  // namespace keyrake::testing
