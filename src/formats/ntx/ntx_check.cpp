#include "formats/ntx/ntx_check.hpp"

#include <algorithm>
#include <cstring>

namespace keyrake::ntx {
namespace {

using check::Finding;
using check::FindingKind;

// Findings of keys out of byte order held at most; past that they are counted.
constexpr std::size_t MOST_HELD = 100000;

std::uint32_t page_index(std::uint32_t offset) { return offset / NTX_PAGE_SIZE; }

bool ascii_alphanumeric(std::uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

std::uint8_t upper(std::uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 32) : b; }

// Whether a collation could put `now` after `before`, where byte order puts
// it first: bytes past ASCII's letters and digits sort as each language
// would have them, and letters may sort regardless of case, a small letter
// before its capital.
bool collation_may_order(std::uint8_t before, std::uint8_t now) {
    if (!ascii_alphanumeric(before) || !ascii_alphanumeric(now)) return true;
    return upper(before) <= upper(now);
}

// Clipper's rule for the items a page holds: as many items and their slots
// as fit beside the count, less one for the right-most child, made even.
std::uint32_t clipper_max_items(std::uint32_t item_size) {
    return (1022 / (item_size + 2) - 1) & ~1u;
}

Finding header_note(FindingKind kind, std::uint64_t header, std::uint64_t expected) {
    Finding f;
    f.kind = kind;
    f.header = header;
    f.expected = static_cast<std::uint32_t>(expected);
    return f;
}

}  // namespace

void note_ntx_header(const NtxHeader& header, check::FindingSink& findings) {
    const std::uint32_t fit = clipper_max_items(header.item_size);
    if (header.max_items != fit) findings.found(header_note(FindingKind::max_keys, header.max_items, fit));
    if (header.half_page != header.max_items / 2) {
        findings.found(header_note(FindingKind::half_page, header.half_page, header.max_items / 2));
    }
}

NtxCheckWalk::NtxCheckWalk(IndexFile& file, const NtxHeader& header, check::FindingSink& findings,
                           check::LeafEntries* entries)
    : file_(file), header_(header), findings_(findings), entries_(entries) {}

bool NtxCheckWalk::reserve() {
    return visited_.reserve(file_.stored_pages() / (NTX_PAGE_SIZE / PAGE_SIZE));
}

Finding NtxCheckWalk::at_page(FindingKind kind, std::uint32_t page) const {
    Finding f;
    f.kind = kind;
    f.page = page;
    return f;
}

void NtxCheckWalk::walk() {
    if (enter(header_.root, 0)) {
        std::uint32_t depth = 0;
        for (;;) {
            Level& level = levels_[depth];
            if (level.next > level.items) {
                if (depth == 0) break;
                --depth;
                continue;
            }
            if (!level.child_done) {
                // Child `next` comes before item `next` in key order.
                level.child_done = true;
                const std::uint32_t child = level.descend ? level.children[level.next] : 0;
                if (child != 0 && descend(depth, child)) ++depth;
                continue;
            }
            if (level.next < level.items) check_entry(level, level.next);
            ++level.next;
            level.child_done = false;
        }
    }
    settle_held_order();
    check_free_page();
    note_unreached();
}

bool NtxCheckWalk::descend(std::uint32_t depth, std::uint32_t child) {
    const Level& level = levels_[depth];
    Finding f = at_page(FindingKind::child_on_path, level.page);
    f.child = child;
    if (child % NTX_PAGE_SIZE != 0) {
        f.kind = FindingKind::child_not_a_page;
    } else if (on_path(child, depth)) {
        // reported as it is
    } else if (visited_.seen(page_index(child))) {
        f.kind = FindingKind::page_shared;
    } else if (depth + 1 >= check::MAX_LEVELS) {
        f.kind = FindingKind::too_deep;
    } else {
        return enter(child, depth + 1);
    }
    report(f);
    return false;
}

bool NtxCheckWalk::on_path(std::uint32_t page, std::uint32_t depth) const {
    for (std::uint32_t d = 0; d <= depth; ++d) {
        if (levels_[d].page == page) return true;
    }
    return false;
}

bool NtxCheckWalk::enter(std::uint32_t page, std::uint32_t depth) {
    Level& level = levels_[depth];
    if (!read_tree_page<NTX_PAGE_SIZE>(file_, page, level.bytes)) {
        report(at_page(FindingKind::page_unreadable, page));
        return false;
    }
    if (!visited_.mark(page_index(page))) {
        Finding f = at_page(FindingKind::page_shared, depth > 0 ? levels_[depth - 1].page : page);
        f.child = page;
        report(f);
        return false;
    }
    level.page = page;
    level.items = 0;
    level.next = 0;
    level.child_done = false;
    level.descend = false;
    ++totals_.pages;
    check_page(level, depth);
    return true;
}

void NtxCheckWalk::check_page(Level& level, std::uint32_t depth) {
    const NtxPage node(level.bytes, header_);
    const std::uint32_t count = node.key_count();
    if (count > header_.max_items) {
        Finding f = at_page(FindingKind::key_count, level.page);
        f.count = count;
        report(f);
        return;
    }
    check_slot_table(level, node);
    if (!check_items_fit(level, node, count)) return;
    level.items = count;
    check_children(level, node, count, depth);
}

// The table names each of the page's fixed item slots once.
bool NtxCheckWalk::check_slot_table(const Level& level, const NtxPage& node) {
    const std::uint32_t slots = node.slots();
    const std::uint64_t first = 2 + 2 * std::uint64_t{slots};
    std::array<bool, MOST_SLOTS> named{};
    for (std::uint32_t i = 0; i < slots; ++i) {
        const auto at = node.slot(i);
        const bool fixed = at && *at >= first && (*at - first) % header_.item_size == 0 &&
                           (*at - first) / header_.item_size < slots;
        const std::size_t k = fixed ? static_cast<std::size_t>((*at - first) / header_.item_size) : 0;
        if (!fixed || named[k]) {
            report(at_page(FindingKind::slot_table, level.page));
            return false;
        }
        named[k] = true;
    }
    return true;
}

bool NtxCheckWalk::check_items_fit(const Level& level, const NtxPage& node, std::uint32_t count) {
    for (std::uint32_t i = 0; i <= count; ++i) {
        if (i < count ? node.item(i).has_value() : node.child(i).has_value()) continue;
        Finding f = at_page(FindingKind::key_past_end, level.page);
        f.entry = i;
        report(f);
        return false;
    }
    return true;
}

void NtxCheckWalk::check_children(Level& level, const NtxPage& node, std::uint32_t count, std::uint32_t depth) {
    std::uint32_t zero = 0;
    for (std::uint32_t j = 0; j <= count; ++j) {
        level.children[j] = *node.child(j);
        if (level.children[j] == 0) ++zero;
    }
    if (zero == count + 1) {
        // An empty root is an empty index; anywhere else it is a page lost.
        if (count == 0 && depth > 0) report(at_page(FindingKind::empty_page, level.page));
        check_leaf_depth(level, depth);
        return;
    }
    if (zero > 0) {
        Finding f = at_page(FindingKind::mixed_page, level.page);
        report(f);
        return;
    }
    level.descend = true;
}

void NtxCheckWalk::check_leaf_depth(const Level& level, std::uint32_t depth) {
    if (!leaf_depth_) {
        leaf_depth_ = depth;
        return;
    }
    if (depth == *leaf_depth_) return;
    Finding f = at_page(FindingKind::leaf_depth, level.page);
    f.depth = depth;
    f.expected = *leaf_depth_;
    report(f);
}

void NtxCheckWalk::check_entry(const Level& level, std::uint32_t i) {
    const NtxItem item = *NtxPage(level.bytes, header_).item(i);
    ++totals_.entries;
    check_order(level, i, item.key, item.record);
    if (item.record == 0) {
        Finding f = at_page(FindingKind::record_zero, level.page);
        f.entry = i;
        f.key.assign(item.key.begin(), item.key.end());
        report(f);
    } else if (entries_) {
        entries_->leaf_entry(level.page, i, item.record, item.key);
    }
    last_key_.assign(item.key.begin(), item.key.end());
    last_record_ = item.record;
    last_page_ = level.page;
    has_last_ = true;
}

// Equal keys lie in the order of their records; a unique index holds each once.
void NtxCheckWalk::check_order(const Level& level, std::uint32_t i, std::span<const std::uint8_t> key,
                               std::uint32_t record) {
    if (!has_last_) return;
    const std::span<const std::uint8_t> last(last_key_);
    const auto differ = std::mismatch(key.begin(), key.end(), last.begin(), last.end());
    Finding f = at_page(last_page_ == level.page ? FindingKind::key_order : FindingKind::key_range, level.page);
    f.entry = i;
    f.key.assign(key.begin(), key.end());
    f.other_key = last_key_;
    if (differ.first == key.end()) {
        if (header_.unique != 0) {
            f.kind = FindingKind::duplicate_key;
            f.other_key.clear();
            report(f);
        } else if (record < last_record_) {
            f.kind = FindingKind::key_order;
            report(f);
        }
        return;
    }
    const std::uint8_t now = *differ.first, before = *differ.second;
    before_[before][now / 64] |= std::uint64_t{1} << (now % 64);
    if (now > before) return;
    if (!collation_may_order(before, now)) {
        report(f);
        return;
    }
    ++held_count_;
    if (held_.size() < MOST_HELD) held_.push_back(std::move(f));
}

void NtxCheckWalk::settle_held_order() {
    if (held_count_ == 0) return;
    // The order the neighbours put the byte values in, closed under
    // transitivity: a byte before itself is a contradiction.
    auto order = before_;
    for (std::size_t k = 0; k < 256; ++k) {
        for (std::size_t a = 0; a < 256; ++a) {
            if ((order[a][k / 64] >> (k % 64)) & 1) {
                for (std::size_t w = 0; w < 4; ++w) order[a][w] |= order[k][w];
            }
        }
    }
    bool consistent = true;
    for (std::size_t a = 0; a < 256 && consistent; ++a) consistent = ((order[a][a / 64] >> (a % 64)) & 1) == 0;
    if (consistent) {
        Finding f;
        f.kind = FindingKind::collation;
        f.count = static_cast<std::int64_t>(held_count_);
        report(f);
        return;
    }
    for (const Finding& f : held_) report(f);
}

void NtxCheckWalk::check_free_page() {
    const std::uint32_t free = header_.free_page;
    if (free == 0) return;
    const std::uint64_t pages = file_.stored_pages() / (NTX_PAGE_SIZE / PAGE_SIZE);
    if (free % NTX_PAGE_SIZE != 0 || page_index(free) >= pages || visited_.seen(page_index(free))) {
        report(at_page(FindingKind::free_page, free));
    }
}

void NtxCheckWalk::note_unreached() {
    std::uint64_t unreached = visited_.unreached();
    const std::uint32_t free = header_.free_page;
    const std::uint64_t pages = file_.stored_pages() / (NTX_PAGE_SIZE / PAGE_SIZE);
    // The free page is no page lost.
    if (free != 0 && free % NTX_PAGE_SIZE == 0 && page_index(free) < pages && !visited_.seen(page_index(free)) &&
        unreached > 0) {
        --unreached;
    }
    if (unreached == 0) return;
    Finding f;
    f.kind = FindingKind::unreached_pages;
    f.count = static_cast<std::int64_t>(unreached);
    report(f);
}

}  // namespace keyrake::ntx
