#include "page_walk/page_walk.hpp"

namespace keyrake {
namespace {

WalkOutcome stopped(std::uint32_t page, StopReason reason) { return {WalkStop{page, reason}}; }

}  // namespace

PageWalk::PageWalk(IndexFile& file, const IndexHeader& header, ReportEvents& report,
                   PageAllocator allocate)
    : file_(file),
      report_(report),
      stride_(header.entry_stride()),
      kind_(header.numeric_keys() ? KeyKind::numeric : KeyKind::character),
      visits_allowed_(file.stored_pages()),
      buffers_(allocate) {}

WalkOutcome PageWalk::dump_page(std::uint32_t page_number, unsigned depth) {
    const auto buffer = buffers_.at(depth);
    if (!buffer) return stopped(page_number, NoMemory{});
    if (!file_.read_block(page_offset(page_number), *buffer)) {
        return stopped(page_number, PageUnreadable{});
    }
    // Every page of a sound index is visited once, so more visits than the
    // file stores pages means pages shared between subtrees.
    if (++visits_ > visits_allowed_) return stopped(page_number, TooManyVisits{});
    path_[depth] = page_number;
    const NodePage page(*buffer, stride_, kind_);
    ChildPointers children;
    if (WalkOutcome told = tell_page(page, page_number, depth, children); !told.complete()) {
        return told;
    }
    if (report_.failed()) return {std::nullopt, true};
    return walk_children(page, children, page_number, depth);
}

WalkOutcome PageWalk::tell_page(const NodePage& page, std::uint32_t page_number, unsigned depth,
                                ChildPointers& children) {
    report_.page_head(page_number, depth, page.key_count());
    const std::uint32_t count = page.listed_count();
    if (count > MAX_KEYS_IN_PAGE) return stopped(page_number, TooManyKeys{count});
    if (const auto sound = report_.takes_sound_entries() ? page.sound_entries() : std::nullopt) {
        for (std::uint32_t i = 0; i < count; ++i) children.set(i, sound->left_page(i));
        children.set(count, sound->right_page());
        report_.sound_entries(*sound);
        return {};
    }
    // Each entry on its own, up to any that does not fit.
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto entry = page.entry(i);
        if (!entry) return stopped(page_number, KeyPastEnd{i});
        children.set(i, entry->left_page);
        report_.entry(*entry);
    }
    const auto right = page.child_pointer(count);
    if (!right) return stopped(page_number, RightPagePastEnd{});
    children.set(count, *right);
    report_.right_page(*right);
    return {};
}

WalkOutcome PageWalk::walk_children(const NodePage& page, const ChildPointers& children,
                                    std::uint32_t page_number, unsigned depth) {
    // A negative count lists no entries and has no children at all, not
    // even the pointer at byte 4 that its right-page line shows.
    if (page.count_is_negative() || children.any == 0) return {};
    const std::uint32_t count = page.listed_count();
    for (std::uint32_t j = 0; j <= count; ++j) {
        const std::uint32_t child = children.pages[j];
        if (child == 0) continue;
        if (on_path(child, depth)) return stopped(page_number, ChildOnPath{child});
        if (depth + 1 >= MAX_DEPTH) return stopped(page_number, TooDeep{child, MAX_DEPTH});
        if (WalkOutcome below = dump_page(child, depth + 1); !below.complete()) return below;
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
