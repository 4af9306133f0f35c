// keyrake-check's one walk over an index's tree, whatever its format. The
// format's layout says how to read a page, what it holds and how its keys
// compare; the walk owns everything a damaged file could otherwise turn
// against it, for every layout alike:
//
//  - each page is entered at most once (a bit per page, VisitedPages), so a
//    page two pointers name is a finding and the time stays linear in the
//    file whatever the pointers say;
//  - a pointer to a page on the path from the root is a loop, one deeper
//    than MAX_LEVELS is too deep, one that names no page is reported;
//  - one page buffer per level, its own stack, no recursion;
//  - every read goes through the layout's checked views;
//  - it never stops at damage: a damaged page is reported, what hangs below
//    it skipped, and the walk goes on with the next pointer;
//  - leaves lie at one depth; keys follow one another in order and lie
//    within the bounds their ancestors set; entries go to the table's
//    record checks in walk order.
//
// Pages are walked depth first, children in pointer order, entries in key
// order: child 0, entry 0, child 1, ..., the last child. Two rules for keys:
//
//  - KeyRule::bounds (.ndx): branch keys bound their subtrees from above and
//    only leaves hold records. A page's keys are checked when it is entered,
//    each against the key before it on the page and against the bounds its
//    parent gives (both included; a unique index's leaf key equal to its
//    lower bound is out of range).
//  - KeyRule::sequence (.ntx): branch keys are real keys with records of
//    their own, and bound their subtrees from both sides, exclusively. Each
//    key is checked against the key before it in key order (KeySequence):
//    on its own page that is key_order, across pages key_range.
//
// A layout is a class with
//   static constexpr std::size_t page_size;          // a multiple of 512
//   static constexpr KeyRule key_rule;
//   using Bytes = std::span<const std::uint8_t, page_size>;
//   std::uint64_t mapped_pages(IndexFile&) const;    // bits for VisitedPages
//   std::uint32_t page_index(std::uint32_t page) const;  // a pointer's bit
//   std::uint64_t offset(std::uint32_t page) const;  // where the page starts
//   std::optional<FindingKind> child_fault(std::uint32_t child) const;  // names no page
//   PageShape shape(Bytes, std::uint32_t page, std::uint32_t depth, FindingSink&) const;
//   std::optional<std::uint32_t> child(Bytes, std::uint32_t j) const;   // j <= entries
//   std::optional<PageEntry> entry(Bytes, std::uint32_t i) const;       // nothing past the end
//   int compare(std::span<const std::uint8_t>, std::span<const std::uint8_t>) const;
//   bool unique() const;
//   void after_walk(IndexFile&, const VisitedPages&, FindingSink&) const;
//   std::uint64_t kept_free(IndexFile&, const VisitedPages&) const;  // unreached, but no loss
// A layout may also say
//   static constexpr bool branch_entries_repeat_leaves = true;
// when its branch entries repeat keys its leaves hold (a FoxPro interior
// entry is its child's last key and record): they are then neither keys in
// the sequence nor record entries; the layout checks them against the
// children itself.
// `shape` checks the format's own invariants of a page (its named
// predicates: counts, slot tables, pages that mix leaf and branch entries)
// and reports them; the walk does the rest.
//
// A layout whose entries can only be read in order, each rebuilt from the
// one before (compressed leaves), may also have
//   using Decoded = ...;   // what it makes of a page, kept with its level
//   PageShape shape(Bytes, std::uint32_t page, std::uint32_t depth, FindingSink&,
//                   std::span<const std::uint8_t> key_before, Decoded&) const;
//   std::optional<PageEntry> entry(Bytes, const Decoded&, std::uint32_t i) const;
// `key_before` is the key before the page's first in key order (KeyRule::
// sequence), empty for the first; the walk then reads entries through
// the page's Decoded.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "index_check/finding.hpp"
#include "index_check/key_sequence.hpp"
#include "index_check/visited_pages.hpp"
#include "index_format/index_file.hpp"
#include "page_walk/tree_walk.hpp"

namespace keyrake::check {

inline constexpr std::uint32_t MAX_LEVELS = 64;

// Where the entries go, in walk order: the table's record checks.
class LeafEntries {
public:
    virtual ~LeafEntries() = default;
    virtual void leaf_entry(std::uint32_t page, std::uint32_t entry, std::uint32_t record,
                            std::span<const std::uint8_t> key) = 0;
};

struct WalkTotals {
    std::uint64_t pages = 0;    // pages read and checked
    std::uint64_t entries = 0;  // entries with records: the keys the index holds
};

enum class KeyRule { bounds, sequence };

// What a layout without decoded pages keeps with a level: nothing.
struct NoDecoded {};
template <typename Layout>
struct DecodedOf {
    using type = NoDecoded;
};
template <typename Layout>
    requires requires { typename Layout::Decoded; }
struct DecodedOf<Layout> {
    using type = typename Layout::Decoded;
};

// What a layout makes of a page once its own invariants are checked.
struct PageShape {
    std::uint32_t entries = 0;  // entries to check: 0 for a page whose entries cannot be trusted
    bool leaf = false;          // a leaf: its depth is compared with the first leaf's
    bool branch = false;        // its entries + 1 children are walked
};

struct PageEntry {
    std::span<const std::uint8_t> key;  // the compared key bytes
    std::uint32_t record;
};

// A layout may also have `bool byte_order_only() const`: true when its keys
// follow no collation (numbers stored in byte order), so that every key out
// of byte order is damage.
template <typename Layout>
bool byte_order_only(const Layout& layout) {
    if constexpr (requires { layout.byte_order_only(); }) {
        return layout.byte_order_only();
    } else {
        return false;
    }
}

template <typename Layout>
concept BranchEntriesRepeatLeaves = requires { requires Layout::branch_entries_repeat_leaves; };

template <typename Layout>
class CheckWalk {
public:
    static constexpr std::size_t SIZE = Layout::page_size;
    using Bytes = std::span<const std::uint8_t, SIZE>;

    CheckWalk(IndexFile& file, const Layout& layout, FindingSink& findings, LeafEntries* entries)
        : file_(file), layout_(layout), findings_(findings), entries_(entries),
          sequence_(layout.unique(), order_known(layout), findings, byte_order_only(layout)) {}

    // Whether the format knows the order its keys lie in; a layout that does
    // not say keeps them ascending.
    static bool order_known(const Layout& layout) {
        if constexpr (requires { layout.order_known(); }) {
            return layout.order_known();
        } else {
            return true;
        }
    }

    // False only when there is no memory for the map of visited pages.
    bool reserve() { return visited_.reserve(layout_.mapped_pages(file_)); }

    // Walks the whole tree under `root`, then tells what only the whole
    // walk shows: keys held back for their order, the format's own checks,
    // the pages no pointer reached.
    void walk(std::uint32_t root) {
        if (enter(root, 0, {}, {})) {
            std::uint32_t depth = 0;
            for (;;) {
                Level& level = levels_[depth];
                if (level.next > level.steps) {
                    if (depth == 0) break;
                    --depth;
                    continue;
                }
                if (!level.child_done) {
                    // Child `next` comes before entry `next` in key order.
                    level.child_done = true;
                    if (level.branch && descend(depth)) ++depth;
                    continue;
                }
                if constexpr (Layout::key_rule == KeyRule::sequence) {
                    if (level.next < level.steps) check_in_sequence(level, level.next);
                }
                ++level.next;
                level.child_done = false;
            }
        }
        sequence_.settle();
        layout_.after_walk(file_, visited_, findings_);
        const std::uint64_t unreached = visited_.unreached() - layout_.kept_free(file_, visited_);
        if (unreached > 0) {
            Finding f;
            f.kind = FindingKind::unreached_pages;
            f.count = static_cast<std::int64_t>(unreached);
            report(f);
        }
    }

    const WalkTotals& totals() const { return totals_; }

private:
    struct Bound {
        std::span<const std::uint8_t> key;
        bool present = false;
    };
    struct Level {
        std::array<std::uint8_t, SIZE> bytes;
        std::uint32_t page = 0;
        std::uint32_t steps = 0;    // the last position in key order: children 0..steps
        std::uint32_t next = 0;     // the next position
        bool child_done = false;    // child `next` has been walked
        bool branch = false;        // whether its children are walked
        Bound lower, upper;         // what its keys must lie between (KeyRule::bounds)
        [[no_unique_address]] typename DecodedOf<Layout>::type decoded;
        Bytes view() const { return Bytes(bytes); }
    };
    static constexpr bool decodes = !std::is_same_v<typename DecodedOf<Layout>::type, NoDecoded>;

    std::optional<PageEntry> entry_at(const Level& level, std::uint32_t i) const {
        if constexpr (decodes) {
            return layout_.entry(level.view(), level.decoded, i);
        } else {
            return layout_.entry(level.view(), i);
        }
    }

    void report(const Finding& finding) { findings_.found(finding); }

    // Follows child `next` of level `depth`; true when it entered the page one level down.
    bool descend(std::uint32_t depth) {
        const Level& level = levels_[depth];
        const std::uint32_t j = level.next;
        const std::optional<std::uint32_t> pointer = layout_.child(level.view(), j);
        const std::uint32_t child = pointer ? *pointer : 0;
        if (child == 0) return false;
        FindingKind kind = FindingKind::child_on_path;
        if (const std::optional<FindingKind> fault = layout_.child_fault(child)) {
            kind = *fault;
        } else if (on_path(child, depth)) {
            // reported as it is
        } else if (visited_.seen(layout_.page_index(child))) {
            kind = FindingKind::page_shared;
        } else if (depth + 1 >= MAX_LEVELS) {
            kind = FindingKind::too_deep;
        } else {
            Bound lower = level.lower, upper = level.upper;
            if constexpr (Layout::key_rule == KeyRule::bounds) {
                if (j > 0) lower = bound(level, j - 1);
                if (j < level.steps) upper = bound(level, j);
            }
            return enter(child, depth + 1, lower, upper);
        }
        Finding f = at_page(kind, level.page);
        f.child = child;
        report(f);
        return false;
    }

    Bound bound(const Level& level, std::uint32_t i) const {
        const std::optional<PageEntry> e = entry_at(level, i);
        return e ? Bound{e->key, true} : Bound{};
    }

    bool on_path(std::uint32_t page, std::uint32_t depth) const {
        for (std::uint32_t d = 0; d <= depth; ++d) {
            if (levels_[d].page == page) return true;
        }
        return false;
    }

    // Reads `page` into level `depth` and checks it; false when it was not entered.
    bool enter(std::uint32_t page, std::uint32_t depth, Bound lower, Bound upper) {
        Level& level = levels_[depth];
        if (!read_tree_page<SIZE>(file_, layout_.offset(page), level.bytes)) {
            report(at_page(FindingKind::page_unreadable, page));
            return false;
        }
        if (!visited_.mark(layout_.page_index(page))) {
            // Past the pages mapped, and more of them than the file holds.
            Finding f = at_page(FindingKind::page_shared, depth > 0 ? levels_[depth - 1].page : page);
            f.child = page;
            report(f);
            return false;
        }
        level.page = page;
        level.next = 0;
        level.child_done = false;
        level.lower = lower;
        level.upper = upper;
        ++totals_.pages;
        const PageShape shape = [&] {
            if constexpr (decodes) {
                return layout_.shape(level.view(), page, depth, findings_, sequence_.last_key(), level.decoded);
            } else {
                return layout_.shape(level.view(), page, depth, findings_);
            }
        }();
        level.branch = shape.branch;
        if constexpr (Layout::key_rule == KeyRule::bounds) {
            if (shape.entries > 0) check_bounded(level, shape.entries, shape.leaf);
            // Only a branch's children are positions of the walk.
            level.steps = shape.branch ? shape.entries : 0;
        } else {
            level.steps = shape.entries;
        }
        if (shape.leaf) check_leaf_depth(level, depth);
        return true;
    }

    void check_leaf_depth(const Level& level, std::uint32_t depth) {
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

    // A record entry, for the record checks: record 0 names no record.
    void take_record(const Level& level, std::uint32_t i, const PageEntry& e) {
        if (e.record == 0) {
            Finding f = at_page(FindingKind::record_zero, level.page);
            f.entry = i;
            f.key.assign(e.key.begin(), e.key.end());
            report(f);
        } else if (entries_) {
            entries_->leaf_entry(level.page, i, e.record, e.key);
        }
    }

    // KeyRule::sequence: entry i, the next key in key order.
    void check_in_sequence(const Level& level, std::uint32_t i) {
        if constexpr (BranchEntriesRepeatLeaves<Layout>) {
            if (level.branch) return;
        }
        const std::optional<PageEntry> e = entry_at(level, i);
        if (!e) return;  // the layout's shape vouches for every entry it counts
        ++totals_.entries;
        sequence_.next(level.page, i, e->key, e->record);
        take_record(level, i, *e);
    }

    // KeyRule::bounds: all of a page's keys, when it is entered.
    void check_bounded(const Level& level, std::uint32_t count, bool leaf) {
        std::span<const std::uint8_t> before;  // the key before, when there is one to compare with
        bool has_before = false;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::optional<PageEntry> e = entry_at(level, i);
            // A finding on this entry, with its key and the one it was compared with.
            const auto entry_finding = [&](FindingKind kind, std::span<const std::uint8_t> other) {
                Finding f = at_page(kind, level.page);
                f.entry = i;
                if (e) f.key.assign(e->key.begin(), e->key.end());
                f.other_key.assign(other.begin(), other.end());
                report(f);
            };
            if (!e) {
                entry_finding(FindingKind::key_past_end, {});
                has_before = false;
                continue;
            }
            const std::span<const std::uint8_t> key = e->key;
            if (has_before && layout_.compare(key, before) < 0) entry_finding(FindingKind::key_order, before);
            // Equal keys may straddle two pages, except in a unique index.
            const bool low = level.lower.present && [&] {
                const int c = layout_.compare(key, level.lower.key);
                return c < 0 || (c == 0 && leaf && layout_.unique());
            }();
            const bool high = !low && level.upper.present && layout_.compare(key, level.upper.key) > 0;
            if (low || high) entry_finding(FindingKind::key_range, low ? level.lower.key : level.upper.key);
            if (leaf) {
                ++totals_.entries;
                const std::span<const std::uint8_t> last(last_leaf_key_.data(), key.size());
                if (layout_.unique() && has_last_leaf_key_ && layout_.compare(key, last) == 0) {
                    entry_finding(FindingKind::duplicate_key, {});
                }
                take_record(level, i, *e);
                std::memcpy(last_leaf_key_.data(), key.data(), key.size());
                has_last_leaf_key_ = true;
            }
            before = key;
            has_before = true;
        }
    }

    IndexFile& file_;
    const Layout layout_;  // a copy: a few fields, read in every entry
    FindingSink& findings_;
    LeafEntries* entries_;
    VisitedPages visited_;
    std::array<Level, MAX_LEVELS> levels_;
    std::optional<std::uint32_t> leaf_depth_;
    // KeyRule::bounds: the last leaf key in walk order, for a unique index's duplicates.
    std::array<std::uint8_t, SIZE> last_leaf_key_{};
    bool has_last_leaf_key_ = false;
    // KeyRule::sequence: the key before, in key order.
    KeySequence sequence_;
    WalkTotals totals_;
};

}  // namespace keyrake::check
