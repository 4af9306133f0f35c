// How a walk ended. Anything but complete ends the run with status 1.
#pragma once

#include <cstdint>
#include <optional>

#include "report_output/report_events.hpp"

namespace keyrake {

// A B-tree of 512-byte pages over 2^32 pages is about 32 levels deep at
// worst; a path longer than this can only come from damage.
inline constexpr unsigned MAX_DEPTH = 64;

// `Stop` is the format's own record of where and why a walk stopped.
template <typename Stop>
struct TreeOutcome {
    std::optional<Stop> stop;    // the walk stopped short at a page
    bool output_failed = false;  // the report could not be delivered; nothing to say

    bool complete() const { return !stop && !output_failed; }
};

using WalkOutcome = TreeOutcome<WalkStop>;

}  // namespace keyrake
