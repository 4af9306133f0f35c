// The pages a file stores, counted from the extents of data that the system
// reports for it, in rising order: every whole page of the file that data
// touches counts once, however many extents share it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "index_format/page.hpp"

namespace keyrake::platform {

class StoredPages {
public:
    // For a file of `size` bytes: its whole pages are all a count can reach.
    explicit StoredPages(std::uint64_t size) : whole_(size / PAGE_SIZE) {}

    // Data in [start, end).
    void add(std::uint64_t start, std::uint64_t end) {
        const std::uint64_t first = start / PAGE_SIZE;
        const std::uint64_t past = (end + PAGE_SIZE - 1) / PAGE_SIZE;  // past the last page touched
        const std::uint64_t from = std::max(first, counted_to_);
        const std::uint64_t to = std::min(past, whole_);
        if (to > from) stored_ += to - from;
        counted_to_ = std::max(counted_to_, to);
    }

    std::uint64_t stored() const { return stored_; }
    // The answer when the system cannot tell data from holes.
    std::uint64_t whole() const { return whole_; }

private:
    std::uint64_t whole_;
    std::uint64_t stored_ = 0;
    std::uint64_t counted_to_ = 0;  // pages below this are counted
};

}  // namespace keyrake::platform
