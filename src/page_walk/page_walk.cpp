#include "page_walk/page_walk.hpp"

#include "page_walk/page_report.hpp"

namespace keyrake {

PageWalk::PageWalk(IndexFile& file, const IndexHeader& header, Report& report,
                   PageAllocator allocate)
    : file_(file),
      report_(report),
      stride_(header.entry_stride()),
      kind_(header.numeric_keys() ? KeyKind::numeric : KeyKind::character),
      visits_allowed_(file.stored_pages()),
      buffers_(allocate) {}

WalkOutcome PageWalk::dump_page(std::uint32_t page_number, unsigned depth) {
    const auto buffer = buffers_.at(depth);
    if (!buffer) return {WalkStop::no_memory, page_number};
    if (!file_.read_block(page_offset(page_number), *buffer)) {
        return {WalkStop::page_unreadable, page_number};
    }
    // Every page of a sound index is visited once, so more visits than the
    // file has pages means pages shared between subtrees.
    if (++visits_ > visits_allowed_) {
        return {WalkStop::too_many_visits, page_number};
    }
    path_[depth] = page_number;
    const NodePage page(*buffer, stride_, kind_);
    if (WalkOutcome printed = print_page(page, page_number); printed.stop != WalkStop::complete) {
        return printed;
    }
    if (report_.failed()) return {WalkStop::output_failed, page_number};
    return walk_children(page, page_number, depth);
}

WalkOutcome PageWalk::print_page(const NodePage& page, std::uint32_t page_number) {
    print_page_head(report_, page_number, page.key_count());
    const std::uint32_t count = page.listed_count();
    if (count > MAX_KEYS_IN_PAGE) return {WalkStop::too_many_keys, page_number, count};
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto entry = page.entry(i);
        if (!entry) return {WalkStop::key_past_end, page_number, i};
        print_entry(report_, *entry, kind_);
    }
    const auto right = page.child_pointer(count);
    if (!right) return {WalkStop::right_pointer_past_end, page_number};
    print_right_page(report_, *right);
    return {};
}

WalkOutcome PageWalk::walk_children(const NodePage& page, std::uint32_t page_number,
                                    unsigned depth) {
    // A negative count lists no entries and has no children at all, not
    // even the pointer at byte 4 that its right-page line shows.
    if (page.count_is_negative()) return {};
    const std::uint32_t count = page.listed_count();
    for (std::uint32_t j = 0; j <= count; ++j) {
        // print_page has checked that every pointer up to the trailing one
        // lies inside the page.
        const std::uint32_t child = page.child_pointer(j).value_or(0);
        if (child == 0) continue;
        if (on_path(child, depth)) return {WalkStop::loop, page_number, child};
        if (depth + 1 >= MAX_DEPTH) return {WalkStop::too_deep, page_number, child};
        if (WalkOutcome below = dump_page(child, depth + 1); below.stop != WalkStop::complete) {
            return below;
        }
    }
    return {};
}

bool PageWalk::on_path(std::uint32_t page_number, unsigned depth) const {
    for (unsigned d = 0; d <= depth; ++d) {
        if (path_[d] == page_number) return true;
    }
    return false;
}

}  // namespace keyrake
