// How keyrake-check's walk reads a dBASE III .ndx: 512-byte pages numbered
// from the header's, entries one stride apart, branch keys the upper bounds
// of their subtrees and records in the leaves alone (KeyRule::bounds).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "index_check/check_walk.hpp"
#include "index_check/key_order.hpp"
#include "index_format/index_header.hpp"
#include "index_format/node_page.hpp"

namespace keyrake {

class NdxCheckLayout {
public:
    static constexpr std::size_t page_size = PAGE_SIZE;
    static constexpr check::KeyRule key_rule = check::KeyRule::bounds;
    using Bytes = std::span<const std::uint8_t, page_size>;

    explicit NdxCheckLayout(const IndexHeader& header)
        : stride_(header.entry_stride()),
          kind_(header.numeric_keys() ? KeyKind::numeric : KeyKind::character),
          key_length_(check::compared_key_length(header)),
          unique_(header.unique_flag != 0) {}

    // A bit for every page a read can reach, holes too, so that each is
    // entered at most once. Page numbers are 32 bits: no pointer names a
    // page past that.
    std::uint64_t mapped_pages(IndexFile& file) const {
        return std::min<std::uint64_t>(file.file_pages(), std::uint64_t{1} << 32);
    }
    std::uint32_t page_index(std::uint32_t page) const { return page; }
    std::uint64_t offset(std::uint32_t page) const { return page_offset(page); }
    std::optional<check::FindingKind> child_fault(std::uint32_t) const { return std::nullopt; }

    // Entries and the trailing pointer fit in the page at this stride.
    bool count_fits(std::uint32_t count) const {
        return count <= MAX_KEYS_IN_PAGE && node_offset::first_entry + std::uint64_t{count} * stride_ + 4 <= PAGE_SIZE;
    }

    // A page is a leaf (every entry without a left page, no right page), a
    // branch (every entry with one, and a right page), the empty root, or
    // damage: a count that does not fit, a page that mixes the two kinds.
    check::PageShape shape(Bytes bytes, std::uint32_t page, std::uint32_t depth, check::FindingSink& findings) const {
        const NodePage node(bytes, stride_, kind_);
        if (node.count_is_negative() || !count_fits(node.key_count())) {
            check::Finding f = at_page(check::FindingKind::key_count, page);
            f.count = node.count_is_negative() ? static_cast<std::int64_t>(node.key_count()) - (std::int64_t{1} << 32)
                                               : static_cast<std::int64_t>(node.key_count());
            findings.found(f);
            return {};
        }
        const std::uint32_t keys = node.key_count();
        const std::uint32_t right = *node.child_pointer(keys);
        std::uint32_t leaf_entries = 0;
        for (std::uint32_t i = 0; i < keys; ++i) {
            if (*node.child_pointer(i) == 0) ++leaf_entries;
        }
        if (keys == 0 && right == 0) {
            // An empty root is an empty index; anywhere else it is a page lost.
            if (depth > 0) findings.found(at_page(check::FindingKind::empty_page, page));
            return {};
        }
        if (keys > 0 && leaf_entries == keys) {
            if (right != 0) {
                check::Finding f = at_page(check::FindingKind::mixed_page, page);
                f.child = right;  // for the text form: the leaf's stray right pointer
                findings.found(f);
                return {};
            }
            return {.entries = keys, .leaf = true, .branch = false};
        }
        if (leaf_entries > 0 || right == 0) {
            check::Finding f = at_page(check::FindingKind::mixed_page, page);
            if (leaf_entries == 0) f.child = 0;  // for the text form: only the right pointer is missing
            findings.found(f);
            return {};
        }
        return {.entries = keys, .leaf = false, .branch = true};
    }

    std::optional<std::uint32_t> child(Bytes bytes, std::uint32_t j) const {
        return NodePage(bytes, stride_, kind_).child_pointer(j);
    }

    std::optional<check::PageEntry> entry(Bytes bytes, std::uint32_t i) const {
        const NodePage node(bytes, stride_, kind_);
        const auto key = node.key_bytes(i, key_length_);
        if (!key) return std::nullopt;
        // The record number lies before the key, so it is in the page too.
        return check::PageEntry{.key = *key, .record = *node.record_number(i)};
    }

    int compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const {
        return check::compare_keys(kind_, a, b);
    }
    bool unique() const { return unique_; }

    void after_walk(IndexFile&, const check::VisitedPages&, check::FindingSink&) const {}
    std::uint64_t kept_free(IndexFile&, const check::VisitedPages&) const { return 0; }

private:

    std::uint16_t stride_;
    KeyKind kind_;
    std::uint16_t key_length_;
    bool unique_;
};

}  // namespace keyrake
