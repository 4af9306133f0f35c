// How keyrake-check's walk reads a tag of a FoxPro compact index: 512-byte
// nodes named by their byte offsets; leaves decoded into a scratch held
// while their entries are read (a leaf has no children, so its entries are
// all read before the walk enters another node); interior entries repeat
// their child's last key and record, and are checked against the child
// rather than taken as keys of their own. The format's own predicates:
// sibling links that agree with the walk at every level, interior entries
// equal to their child's last entry, a leaf's free-space field, bit widths
// that make the entry size, an entry table and packed keys apart.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/cdx/cdx_header.hpp"
#include "formats/cdx/cdx_keys.hpp"
#include "formats/cdx/cdx_node.hpp"
#include "index_check/check_walk.hpp"
#include "index_check/finding.hpp"
#include "index_check/visited_pages.hpp"
#include "index_format/index_file.hpp"

namespace keyrake::cdx {

class CdxCheckLayout {
public:
    static constexpr std::size_t page_size = CDX_NODE_SIZE;
    static constexpr check::KeyRule key_rule = check::KeyRule::sequence;
    static constexpr bool branch_entries_repeat_leaves = true;
    using Bytes = std::span<const std::uint8_t, page_size>;

    // `reached`: one byte a block of the file, where each tree's walk marks
    // the blocks it reached (null: the tree is the file's only one).
    CdxCheckLayout(std::uint16_t key_length, KeyType type, bool unique, std::vector<std::uint8_t>* reached)
        : key_length_(key_length), type_(type), unique_(unique), reached_(reached), leaf_(key_length) {}

    std::uint64_t mapped_pages(IndexFile& file) const { return file.stored_pages(); }
    std::uint32_t page_index(std::uint32_t page) const { return page / CDX_NODE_SIZE; }
    std::uint64_t offset(std::uint32_t page) const { return page; }
    std::optional<check::FindingKind> child_fault(std::uint32_t child) const {
        if (child % CDX_NODE_SIZE != 0) return check::FindingKind::child_not_a_page;
        return std::nullopt;
    }

    check::PageShape shape(Bytes bytes, std::uint32_t page, std::uint32_t depth, check::FindingSink& findings) const;
    std::optional<std::uint32_t> child(Bytes bytes, std::uint32_t j) const;
    std::optional<check::PageEntry> entry(Bytes bytes, std::uint32_t i) const;
    int compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const;
    bool unique() const { return unique_; }
    // Numbers, dates and integers are stored in byte order: no collation.
    bool byte_order_only() const { return type_ != KeyType::character; }
    void after_walk(IndexFile& file, const check::VisitedPages& visited, check::FindingSink& findings) const;
    std::uint64_t kept_free(IndexFile& file, const check::VisitedPages& visited) const;

    // The named predicates, each on a node in hand.
    // The widths add up to the entry's bytes and the masks are the widths'.
    static bool bit_widths_make_the_entry(const LeafHead& head);
    // The free-space field counts the bytes between the entry table and the keys.
    static bool free_space_matches(const LeafHead& head, const LeafKeys& keys);

private:
    check::PageShape leaf_shape(const CdxNode& node, std::uint32_t page, std::uint32_t depth,
                                check::FindingSink& findings) const;
    check::PageShape interior_shape(const CdxNode& node, std::uint32_t page, check::FindingSink& findings) const;
    void check_siblings(const CdxNode& node, std::uint32_t page, std::uint32_t depth,
                        check::FindingSink& findings) const;
    // The interior entry that leads to `page` against the node's last entry.
    void check_parent_entry(std::uint32_t page, std::uint32_t depth, std::span<const std::uint8_t> last_key,
                            std::uint32_t last_record, check::FindingSink& findings) const;
    bool decoded(Bytes bytes) const;

    std::uint16_t key_length_;
    KeyType type_;
    bool unique_;
    std::vector<std::uint8_t>* reached_;

    // The walk's state, kept as it goes: the leaf in hand, and for each
    // level the node before (for the sibling links) and the interior node
    // whose children are being walked.
    struct Level {
        std::uint32_t before = 0, before_right = 0;
        bool has_before = false;
        const std::uint8_t* parent = nullptr;
        std::uint32_t parent_page = 0, parent_count = 0, next_child = 0;
    };
    mutable LeafKeys leaf_;
    mutable const std::uint8_t* leaf_bytes_ = nullptr;
    mutable bool leaf_sound_ = false;
    mutable std::array<Level, check::MAX_LEVELS> levels_{};
};

}  // namespace keyrake::cdx
