// What the web page keeps of a walk of a file of many tags: a row per page
// for the picture of the tree, and every stop, each with where its message
// starts in the report (a stop of one tag does not end the next tag's walk).
#pragma once

#include <cstdint>

namespace keyrake::web {

struct TreePageRow {
    std::uint32_t page;  // as the report names it
    unsigned depth;      // in its tag's tree
    std::uint32_t key_count;
    std::uint64_t report_offset;
};

template <typename Stop>
struct TreeStop {
    Stop stop;
    std::uint64_t report_offset;
};

}  // namespace keyrake::web
