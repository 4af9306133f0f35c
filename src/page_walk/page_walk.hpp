// The walk over a dBASE III index's B-tree: the one tree walk of
// tree_walk.hpp over .ndx node pages. It tells a report what it finds and
// knows nothing of how that is shown.
//
// Damage never makes it read outside a page or run without end: a page
// whose entries do not fit stops the walk where they stop fitting, and the
// tree walk stops at loops, past MAX_DEPTH levels and past as many visits
// as the file stores pages.
#pragma once

#include <cstdint>

#include "index_format/index_file.hpp"
#include "index_format/index_header.hpp"
#include "index_format/node_page.hpp"
#include "page_walk/page_buffers.hpp"
#include "page_walk/tree_walk.hpp"
#include "page_walk/walk_outcome.hpp"
#include "report_output/report_events.hpp"

namespace keyrake {

// How the tree walk reads and tells an .ndx node page.
class NdxPages {
public:
    using Stop = WalkStop;
    static constexpr std::size_t page_size = PAGE_SIZE;
    static constexpr std::uint32_t most_children = MAX_KEYS_IN_PAGE + 1;
    using Children = TreeChildren<most_children>;

    NdxPages(const IndexHeader& header, ReportEvents& report)
        : report_(report),
          stride_(header.entry_stride()),
          kind_(header.numeric_keys() ? KeyKind::numeric : KeyKind::character) {}

    std::uint64_t offset(std::uint32_t page) const { return page_offset(page); }
    std::uint64_t visits_allowed(std::uint64_t stored_pages) const { return stored_pages; }
    bool failed() const { return report_.failed(); }
    std::optional<StopReason> tell(PageBytes bytes, std::uint32_t page_number, unsigned depth,
                                   Children& children);

private:
    ReportEvents& report_;
    std::uint16_t stride_;
    KeyKind kind_;
};

class PageWalk {
public:
    PageWalk(IndexFile& file, const IndexHeader& header, ReportEvents& report,
             PageAllocator allocate = allocate_page_buffer<PAGE_SIZE>)
        : pages_(header, report), walk_(file, pages_, allocate) {}

    // Walks the subtree under page `page_number`: the page, then the whole
    // subtree under each of its nonzero child pointers in turn. The stop,
    // if any, is the caller's to report.
    WalkOutcome dump_page(std::uint32_t page_number) { return walk_.walk(page_number); }

private:
    NdxPages pages_;
    TreeWalk<NdxPages> walk_;
};

}  // namespace keyrake
