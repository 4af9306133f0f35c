#include "index_check/index_walk.hpp"

#include <algorithm>
#include <cstring>

#include "index_check/key_order.hpp"
#include "index_format/node_page.hpp"

namespace keyrake::check {
namespace {

// Entries and the trailing pointer fit in the page at this stride.
bool count_fits(std::uint32_t count, std::uint16_t stride) {
    return count <= MAX_KEYS_IN_PAGE &&
           node_offset::first_entry + std::uint64_t{count} * stride + 4 <= PAGE_SIZE;
}

std::vector<std::uint8_t> copy_of(std::span<const std::uint8_t> key) { return {key.begin(), key.end()}; }

}  // namespace

IndexWalk::IndexWalk(IndexFile& file, const IndexHeader& header, FindingSink& findings, LeafEntries* leaves)
    : file_(file),
      header_(header),
      findings_(findings),
      leaves_(leaves),
      kind_(header.numeric_keys() ? KeyKind::numeric : KeyKind::character),
      key_length_(compared_key_length(header)),
      unique_(header.unique_flag != 0) {}

bool IndexWalk::reserve() {
    // A bit for every page a read can reach, holes too, so that each is
    // entered at most once. Page numbers are 32 bits: no pointer names a
    // page past that.
    return visited_.reserve(std::min<std::uint64_t>(file_.file_pages(), std::uint64_t{1} << 32));
}

Finding IndexWalk::at_page(FindingKind kind, std::uint32_t page) const {
    Finding f;
    f.kind = kind;
    f.page = page;
    return f;
}

void IndexWalk::walk() {
    if (enter(header_.root_page, 0, {}, {})) {
        std::uint32_t depth = 0;
        for (;;) {
            Level& level = levels_[depth];
            if (level.next < level.pointers) {
                // A page entered is walked before its siblings.
                if (descend(depth)) ++depth;
                continue;
            }
            if (depth == 0) break;
            --depth;
        }
    }
    const std::uint64_t unreached = visited_.unreached();
    if (unreached > 0) {
        Finding f;
        f.kind = FindingKind::unreached_pages;
        f.count = static_cast<std::int64_t>(unreached);
        report(f);
    }
}

bool IndexWalk::descend(std::uint32_t depth) {
    Level& level = levels_[depth];
    const std::uint32_t j = level.next++;
    const NodePage node(level.bytes, header_.entry_stride(), kind_);
    const std::uint32_t keys = level.pointers - 1;
    const std::uint32_t child = *node.child_pointer(j);

    Bound lower = level.lower, upper = level.upper;
    if (j > 0) {
        const auto key = key_of(level, j - 1);
        lower = key ? Bound{*key, true} : Bound{};
    }
    if (j < keys) {
        const auto key = key_of(level, j);
        upper = key ? Bound{*key, true} : Bound{};
    }

    Finding f = at_page(FindingKind::child_on_path, level.page);
    f.child = child;
    if (on_path(child, depth)) {
        report(f);
    } else if (visited_.seen(child)) {
        f.kind = FindingKind::page_shared;
        report(f);
    } else if (depth + 1 >= MAX_LEVELS) {
        f.kind = FindingKind::too_deep;
        report(f);
    } else {
        return enter(child, depth + 1, lower, upper);
    }
    return false;
}

bool IndexWalk::on_path(std::uint32_t page, std::uint32_t depth) const {
    for (std::uint32_t d = 0; d <= depth; ++d) {
        if (levels_[d].page == page) return true;
    }
    return false;
}

bool IndexWalk::enter(std::uint32_t page, std::uint32_t depth, Bound lower, Bound upper) {
    Level& level = levels_[depth];
    if (!file_.read_block(page_offset(page), level.bytes)) {
        report(at_page(FindingKind::page_unreadable, page));
        return false;
    }
    if (!visited_.mark(page)) {
        // Past the file's stored pages, and more of them than it stores.
        Finding f = at_page(FindingKind::page_shared, depth > 0 ? levels_[depth - 1].page : page);
        f.child = page;
        report(f);
        return false;
    }
    level.page = page;
    level.pointers = 0;
    level.next = 0;
    level.lower = lower;
    level.upper = upper;
    ++totals_.pages;
    check_page(level, depth);
    return true;
}

std::optional<std::span<const std::uint8_t>> IndexWalk::key_of(const Level& level, std::uint32_t i) const {
    return NodePage(level.bytes, header_.entry_stride(), kind_).key_bytes(i, key_length_);
}

void IndexWalk::check_page(Level& level, std::uint32_t depth) {
    const NodePage node(level.bytes, header_.entry_stride(), kind_);
    if (node.count_is_negative() || !count_fits(node.key_count(), header_.entry_stride())) {
        Finding f = at_page(FindingKind::key_count, level.page);
        f.count = node.count_is_negative()
                      ? static_cast<std::int64_t>(node.key_count()) - (std::int64_t{1} << 32)
                      : static_cast<std::int64_t>(node.key_count());
        report(f);
        return;
    }
    const std::uint32_t keys = node.key_count();
    const std::uint32_t right = *node.child_pointer(keys);
    std::uint32_t leaf_entries = 0;
    for (std::uint32_t i = 0; i < keys; ++i) {
        if (*node.child_pointer(i) == 0) ++leaf_entries;
    }

    if (keys == 0 && right == 0) {
        // An empty root is an empty index; anywhere else it is a page lost.
        if (depth > 0) report(at_page(FindingKind::empty_page, level.page));
        return;
    }
    if (keys > 0 && leaf_entries == keys) {
        if (right != 0) {
            Finding f = at_page(FindingKind::mixed_page, level.page);
            f.child = right;  // for the text form: the leaf's stray right pointer
            report(f);
            return;
        }
        check_keys(level, true);
        check_leaf_depth(level, depth);
        return;
    }
    if (leaf_entries > 0 || right == 0) {
        Finding f = at_page(FindingKind::mixed_page, level.page);
        if (leaf_entries == 0) f.child = 0;  // for the text form: only the right pointer is missing
        report(f);
        return;
    }
    check_keys(level, false);
    level.pointers = keys + 1;
}

void IndexWalk::check_keys(Level& level, bool leaf) {
    const NodePage node(level.bytes, header_.entry_stride(), kind_);
    const std::uint32_t keys = node.key_count();
    std::span<const std::uint8_t> before;  // the key before, when there is one to compare with
    bool has_before = false;
    for (std::uint32_t i = 0; i < keys; ++i) {
        const auto key = key_of(level, i);
        // A finding on this entry, with its key and the one it was compared with.
        const auto entry_finding = [&](FindingKind kind, std::span<const std::uint8_t> other) {
            Finding f = at_page(kind, level.page);
            f.entry = i;
            if (key) f.key = copy_of(*key);
            f.other_key = copy_of(other);
            report(f);
        };
        if (!key) {
            entry_finding(FindingKind::key_past_end, {});
            has_before = false;
            continue;
        }
        if (has_before && compare_keys(kind_, *key, before) < 0) entry_finding(FindingKind::key_order, before);
        // Equal keys may straddle two pages, except in a unique index.
        const bool low = level.lower.present &&
                         [&] {
                             const int c = compare_keys(kind_, *key, level.lower.key);
                             return c < 0 || (c == 0 && leaf && unique_);
                         }();
        const bool high = !low && level.upper.present && compare_keys(kind_, *key, level.upper.key) > 0;
        if (low || high) entry_finding(FindingKind::key_range, low ? level.lower.key : level.upper.key);
        if (leaf) {
            ++totals_.entries;
            const std::span<const std::uint8_t> last(last_leaf_key_.data(), key->size());
            if (unique_ && has_last_leaf_key_ && compare_keys(kind_, *key, last) == 0) {
                entry_finding(FindingKind::duplicate_key, {});
            }
            // The record number lies before the key, so it is in the page too.
            const std::uint32_t record = *node.record_number(i);
            if (record == 0) {
                entry_finding(FindingKind::record_zero, {});
            } else if (leaves_) {
                leaves_->leaf_entry(level.page, i, record, *key);
            }
            std::memcpy(last_leaf_key_.data(), key->data(), key->size());
            has_last_leaf_key_ = true;
        }
        before = *key;
        has_before = true;
    }
}

void IndexWalk::check_leaf_depth(const Level& level, std::uint32_t depth) {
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

}  // namespace keyrake::check
