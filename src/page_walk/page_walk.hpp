// The walk over the B-tree: every node page, depth first, each told in
// full before the pages below it, children in pointer order. It tells a
// report what it finds and knows nothing of how that is shown.
//
// Damage never makes it read outside a page or run without end: a page
// whose entries do not fit stops the walk where they stop fitting, a
// pointer back up the current path is a loop, the path is at most
// MAX_DEPTH pages, and the walk visits no more pages than the file stores,
// so its time and output stay linear in the file's size.
#pragma once

#include <array>
#include <cstdint>

#include "index_format/index_file.hpp"
#include "index_format/index_header.hpp"
#include "index_format/node_page.hpp"
#include "page_walk/page_buffers.hpp"
#include "page_walk/walk_outcome.hpp"
#include "report_output/report_events.hpp"

namespace keyrake {

class PageWalk {
public:
    PageWalk(IndexFile& file, const IndexHeader& header, ReportEvents& report,
             PageAllocator allocate = allocate_page_buffer);

    // Walks the subtree under page `page_number`: the page, then the whole
    // subtree under each of its nonzero child pointers in turn. The stop,
    // if any, is the caller's to report.
    WalkOutcome dump_page(std::uint32_t page_number) { return dump_page(page_number, 0); }

private:
    // A page's child pointers, each decoded once: for its report and for
    // the walk below it; and whether any is nonzero (a leaf has none).
    struct ChildPointers {
        std::array<std::uint32_t, MAX_KEYS_IN_PAGE + 1> pages;
        std::uint32_t any = 0;  // every pointer or-ed together

        void set(std::uint32_t j, std::uint32_t page) {
            pages[j] = page;
            any |= page;
        }
    };

    WalkOutcome dump_page(std::uint32_t page_number, unsigned depth);
    WalkOutcome tell_page(const NodePage& page, std::uint32_t page_number, unsigned depth,
                          ChildPointers& children);
    WalkOutcome walk_children(const NodePage& page, const ChildPointers& children,
                              std::uint32_t page_number, unsigned depth);
    bool on_path(std::uint32_t page_number, unsigned depth) const;

    IndexFile& file_;
    ReportEvents& report_;
    std::uint16_t stride_;
    KeyKind kind_;
    std::uint64_t visits_allowed_;
    std::uint64_t visits_ = 0;
    PageBuffers buffers_;
    std::array<std::uint32_t, MAX_DEPTH> path_{};
};

}  // namespace keyrake
