// How a walk ended. Anything but `complete` ends the run with status 1.
#pragma once

#include <cstdint>

namespace keyrake {

// A B-tree of 512-byte pages over 2^32 pages is about 32 levels deep at
// worst; a path longer than this can only come from damage.
inline constexpr unsigned MAX_DEPTH = 64;

enum class WalkStop {
    complete,
    page_unreadable,         // page: the page that could not be read in full
    too_many_keys,           // page; detail: its key count
    key_past_end,            // page; detail: the entry whose shown bytes run past byte 511
    right_pointer_past_end,  // page
    loop,                    // page; detail: the child already on the path
    too_deep,                // page; detail: the child below the deepest level
    too_many_visits,         // page: the visit past the file's whole pages
    no_memory,               // page: the page that had no buffer
    output_failed,           // the report could not be written; nothing to say
};

struct WalkOutcome {
    WalkStop stop = WalkStop::complete;
    std::uint32_t page = 0;
    std::uint32_t detail = 0;
};

}  // namespace keyrake
