// The walk over the B-tree: every node page, depth first, each printed in
// full before the pages below it, children in pointer order.
//
// Damage never makes it read outside a page or run without end: a page
// whose entries do not fit is reported where they stop fitting, a pointer
// back up the current path is a loop, the path is at most MAX_DEPTH pages,
// and the walk visits no more pages than the file holds, so its time and
// output stay linear in the file's size.
#pragma once

#include <array>
#include <cstdint>

#include "index_format/index_file.hpp"
#include "index_format/index_header.hpp"
#include "index_format/node_page.hpp"
#include "page_walk/page_buffers.hpp"
#include "page_walk/walk_outcome.hpp"
#include "report_output/report.hpp"

namespace keyrake {

class PageWalk {
public:
    PageWalk(IndexFile& file, const IndexHeader& header, Report& report,
             PageAllocator allocate = allocate_page_buffer);

    // Prints page `page_number` and everything below it.
    WalkOutcome dump_page(std::uint32_t page_number) { return dump_page(page_number, 0); }

private:
    WalkOutcome dump_page(std::uint32_t page_number, unsigned depth);
    WalkOutcome print_page(const NodePage& page, std::uint32_t page_number);
    WalkOutcome walk_children(const NodePage& page, std::uint32_t page_number, unsigned depth);
    bool on_path(std::uint32_t page_number, unsigned depth) const;

    IndexFile& file_;
    Report& report_;
    std::uint16_t stride_;
    KeyKind kind_;
    std::uint64_t visits_allowed_;
    std::uint64_t visits_ = 0;
    PageBuffers buffers_;
    std::array<std::uint32_t, MAX_DEPTH> path_{};
};

}  // namespace keyrake
