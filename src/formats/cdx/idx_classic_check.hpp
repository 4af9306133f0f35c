// How keyrake-check's walk reads a non-compact .idx: 512-byte nodes named
// by their byte offsets, entries of the key in full and a four-byte
// pointer. Only leaf entries hold records. The page documents no rule for
// an interior entry's key beyond that it leads to its child; the check
// holds it to the weakest one any B-tree search needs: it bounds its child's
// keys from above, and the entry before it bounds them from below (the
// bounds rule of the walk; the last entry, which the walk's bounds leave
// out, is held here against its child's last key). The format's own predicates: sibling links
// that agree with the walk at every level, key counts a node can hold.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "formats/cdx/cdx_keys.hpp"
#include "formats/cdx/cdx_node.hpp"
#include "formats/cdx/idx_classic.hpp"
#include "index_check/check_walk.hpp"
#include "index_check/finding.hpp"
#include "index_check/visited_pages.hpp"
#include "index_format/index_file.hpp"

namespace keyrake::cdx {

class ClassicCheckLayout {
public:
    static constexpr std::size_t page_size = CDX_NODE_SIZE;
    static constexpr check::KeyRule key_rule = check::KeyRule::bounds;
    using Bytes = std::span<const std::uint8_t, page_size>;

    ClassicCheckLayout(std::uint16_t key_length, KeyType type, bool unique)
        : key_length_(key_length), type_(type), unique_(unique) {}

    std::uint64_t mapped_pages(IndexFile& file) const { return file.stored_pages(); }
    std::uint32_t page_index(std::uint32_t page) const { return page / CDX_NODE_SIZE; }
    std::uint64_t offset(std::uint32_t page) const { return page; }
    std::optional<check::FindingKind> child_fault(std::uint32_t child) const {
        if (child == 0 || child % CDX_NODE_SIZE != 0) return check::FindingKind::child_not_a_page;
        return std::nullopt;
    }

    check::PageShape shape(Bytes bytes, std::uint32_t page, std::uint32_t depth, check::FindingSink& findings) const;
    std::optional<std::uint32_t> child(Bytes bytes, std::uint32_t j) const;
    std::optional<check::PageEntry> entry(Bytes bytes, std::uint32_t i) const;
    int compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const;
    bool unique() const { return unique_; }
    bool byte_order_only() const { return type_ != KeyType::character; }
    void after_walk(IndexFile& file, const check::VisitedPages& visited, check::FindingSink& findings) const;
    // The header is the file's first block, which no walk reaches.
    std::uint64_t kept_free(IndexFile&, const check::VisitedPages& visited) const {
        return std::min<std::uint64_t>(visited.unreached(), 1);
    }

    // The named predicate: the node's key count fits in the node.
    bool count_fits(const CdxNode& node) const { return node.key_count() <= classic_room(key_length_); }

private:
    void check_siblings(const CdxNode& node, std::uint32_t page, std::uint32_t depth,
                        check::FindingSink& findings) const;
    // A node that is its parent's last child: its last key against the
    // parent's last entry.
    void check_last_child(const CdxNode& node, std::uint32_t page, std::uint32_t depth,
                          check::FindingSink& findings) const;

    std::uint16_t key_length_;
    KeyType type_;
    bool unique_;
    struct Level {
        std::uint32_t before = 0, before_right = 0;
        bool has_before = false;
        const std::uint8_t* parent = nullptr;  // the interior node whose children are walked
    };
    mutable std::array<Level, check::MAX_LEVELS> levels_{};
};

}  // namespace keyrake::cdx
