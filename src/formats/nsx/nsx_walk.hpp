// How the one tree walk reads and tells an .nsx page: its head, then a
// branch's lower child and entries, or a leaf's free area and its keys, each
// rebuilt from the one before. The tree walk tells a page before the pages
// below it, so this layout keeps, for each level, the branch it told and
// which of its children the walk entered last: the key before a leaf's
// first key is the branch key just before that child, or, for a lower
// child, the key before its parent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/nsx/nsx_header.hpp"
#include "formats/nsx/nsx_keys.hpp"
#include "formats/nsx/nsx_page.hpp"
#include "formats/nsx/nsx_report.hpp"
#include "page_walk/tree_walk.hpp"
#include "page_walk/walk_outcome.hpp"

namespace keyrake::nsx {

template <typename Report>
class NsxPages {
public:
    using Stop = NsxStop;
    static constexpr std::size_t page_size = NSX_PAGE_SIZE;
    static constexpr std::uint32_t most_children = MOST_CHILDREN;
    using Children = TreeChildren<most_children>;

    NsxPages(const NsxTagHeader& header, Report& report)
        : key_size_(header.key_size), type_(header.type()), report_(report), levels_(MAX_DEPTH) {}

    std::uint64_t offset(std::uint32_t page) const { return page; }
    std::uint64_t visits_allowed(std::uint64_t stored_blocks) const {
        return stored_blocks / (NSX_PAGE_SIZE / PAGE_SIZE);
    }
    bool failed() const { return report_.failed(); }

    std::optional<NsxStopReason> tell(NsxPageBytes bytes, std::uint32_t page, unsigned depth, Children& children) {
        Level& level = levels_[depth];
        find_key_before(level, page, depth);
        // A report that draws the tree hears each page's level first; the text has no line for it.
        if constexpr (requires { report_.page_depth(page, depth); }) report_.page_depth(page, depth);
        const NsxPage node(bytes);
        // A report that takes whole entries in one print (its text goes out
        // in blocks) is told through its *_in_blocks events: the same lines.
        if constexpr (requires { report_.takes_in_blocks(key_size_); }) {
            if (report_.takes_in_blocks(key_size_)) {
                report_.page_head_in_blocks(page, node);
                return node.leaf() ? tell_leaf<true>(node, level) : tell_branch<true>(node, level, children);
            }
        }
        report_.page_head(page, node);
        return node.leaf() ? tell_leaf<false>(node, level) : tell_branch<false>(node, level, children);
    }

private:
    struct Level {
        std::array<std::uint8_t, NSX_PAGE_SIZE> branch{};  // the branch told at this level
        std::uint32_t next_child = 0;  // the first of its children the walk has not entered
        std::array<std::uint8_t, NSX_PAGE_SIZE> before{};  // the key before this page's keys
        bool has_before = false;
    };

    // The key before page `page`'s keys: which child of the branch above it
    // is, and the key before that child.
    void find_key_before(Level& level, std::uint32_t page, unsigned depth) {
        level.has_before = false;
        if (depth == 0) return;
        Level& parent = levels_[depth - 1];
        const NsxPage above{NsxPageBytes(parent.branch)};
        const std::uint32_t count = above.key_count();
        std::uint32_t j = parent.next_child;
        while (j <= count && above.child(j, key_size_).value_or(0) != page) ++j;
        if (j > count) return;  // the walk follows only the children it was told
        parent.next_child = j + 1;
        if (j == 0) {
            // Only the key's bytes: a page of them for each page walked would cost more than the key.
            level.has_before = parent.has_before;
            std::copy_n(parent.before.begin(), key_size_, level.before.begin());
            return;
        }
        const auto entry = above.branch_entry(j - 1, key_size_);
        if (!entry) return;
        std::copy(entry->key.begin(), entry->key.end(), level.before.begin());
        level.has_before = true;
    }

    template <bool InBlocks>
    std::optional<NsxStopReason> tell_branch(const NsxPage& node, Level& level, Children& children) {
        const std::uint32_t count = node.key_count();
        std::copy(node.bytes().begin(), node.bytes().end(), level.branch.begin());
        level.next_child = 0;
        if (BRANCH_ENTRIES + std::uint64_t{count} * (8 + key_size_) > NSX_PAGE_SIZE) return BranchPastEnd{count};
        if constexpr (InBlocks) {
            report_.lower_child_in_blocks(node.lower_child());
        } else {
            report_.lower_child(node.lower_child());
        }
        children.pages[0] = node.lower_child();
        for (std::uint32_t i = 0; i < count; ++i) {
            const BranchEntry entry = *node.branch_entry(i, key_size_);
            if constexpr (InBlocks) {
                report_.branch_entry_in_blocks(entry, type_);
            } else {
                report_.branch_entry(entry, type_);
            }
            children.pages[i + 1] = entry.child;
        }
        if constexpr (InBlocks) {
            report_.page_end_in_blocks();
        } else {
            report_.page_end();
        }
        for (std::uint32_t j = 0; j <= count; ++j) {
            if (children.pages[j] % NSX_PAGE_SIZE != 0) return ChildNotAPage{children.pages[j]};
        }
        children.count = count + 1;
        return std::nullopt;
    }

    template <bool InBlocks>
    std::optional<NsxStopReason> tell_leaf(const NsxPage& node, const Level& level) {
        std::array<std::uint8_t, NSX_PAGE_SIZE> key;
        if (level.has_before) std::copy_n(level.before.begin(), key_size_, key.begin());
        const std::span<std::uint8_t> bytes(key.data(), key_size_);
        LeafReader reader(node, bytes, level.has_before ? key_size_ : 0, fill_byte(type_));
        if constexpr (InBlocks) {
            report_.free_area_in_blocks(node.free_area());
        } else {
            report_.free_area(node.free_area());
        }
        const std::uint32_t count = node.key_count();
        if constexpr (InBlocks) {
            // The keys decoded and told in one loop, up to any that does not decode.
            const LeafKeysTold told = report_.leaf_keys_in_blocks(reader, count, bytes, type_);
            if (told.fault) return LeafKeyFault{told.told, *told.fault};
        } else {
            for (std::uint32_t i = 0; i < count; ++i) {
                const LeafReader::Next next = reader.next();
                if (!next.key) return LeafKeyFault{i, *next.fault};
                report_.leaf_key(*next.key, bytes, type_);
            }
        }
        if (reader.offset() != node.free_area()) return KeysShortOfFreeArea{reader.offset(), node.free_area()};
        if constexpr (InBlocks) {
            report_.page_end_in_blocks();
        } else {
            report_.page_end();
        }
        return std::nullopt;
    }

    std::uint16_t key_size_;
    KeyType type_;
    Report& report_;
    std::vector<Level> levels_;
};

}  // namespace keyrake::nsx
