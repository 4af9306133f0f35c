// How keyrake-check's walk reads a Clipper .ntx: 1024-byte pages named by
// their byte offsets, each a slot table over its items; branch items are
// real keys with records of their own, so every item, in a branch or a
// leaf, is an entry for the record checks, and keys are checked in key
// order (KeyRule::sequence). The format's own predicates: the slot table
// is an order of the page's item slots, a pointer names where a page
// starts, the header's free page is one the tree leaves free.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "formats/ntx/ntx_header.hpp"
#include "formats/ntx/ntx_page.hpp"
#include "formats/ntx/ntx_walk.hpp"
#include "index_check/check_walk.hpp"
#include "index_check/finding.hpp"
#include "index_check/visited_pages.hpp"
#include "index_format/index_file.hpp"

namespace keyrake::ntx {

// The notes on header fields the walk does not depend on.
void note_ntx_header(const NtxHeader& header, check::FindingSink& findings);

class NtxCheckLayout {
public:
    static constexpr std::size_t page_size = NTX_PAGE_SIZE;
    static constexpr check::KeyRule key_rule = check::KeyRule::sequence;
    using Bytes = std::span<const std::uint8_t, page_size>;

    explicit NtxCheckLayout(const NtxHeader& header) : header_(header) {}

    std::uint64_t mapped_pages(IndexFile& file) const { return file.stored_pages() / (NTX_PAGE_SIZE / PAGE_SIZE); }
    std::uint32_t page_index(std::uint32_t page) const { return page / NTX_PAGE_SIZE; }
    std::uint64_t offset(std::uint32_t page) const { return page; }
    std::optional<check::FindingKind> child_fault(std::uint32_t child) const {
        if (child % NTX_PAGE_SIZE != 0) return check::FindingKind::child_not_a_page;
        return std::nullopt;
    }

    // A page is a leaf (no item with a child), a branch (every item and the
    // right-most with one), or damage: a count past the header's most, items
    // outside the page, a page that mixes the two. A slot table that is no
    // order of the page's slots is reported, and its items still read.
    check::PageShape shape(Bytes bytes, std::uint32_t page, std::uint32_t depth, check::FindingSink& findings) const;

    // The slot table names each of the page's fixed item slots once.
    bool slot_table_is_an_order(const NtxPage& node) const;
    // Every item the count names, and the right-most child, lie in the page:
    // nothing when they do, else the first that does not.
    std::optional<std::uint32_t> item_past_end(const NtxPage& node, std::uint32_t count) const;
    // The free page lies in the file, at a page's start, where no pointer reaches.
    bool free_page_is_free(IndexFile& file, const check::VisitedPages& visited) const;

    std::optional<std::uint32_t> child(Bytes bytes, std::uint32_t j) const { return NtxPage(bytes, header_).child(j); }
    std::optional<check::PageEntry> entry(Bytes bytes, std::uint32_t i) const {
        const auto item = NtxPage(bytes, header_).item(i);
        if (!item) return std::nullopt;
        return check::PageEntry{.key = item->key, .record = item->record};
    }
    // Character keys, byte by byte.
    int compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const;
    bool unique() const { return header_.unique != 0; }
    // Which order a descending .ntx keeps is not known: ascending, as a
    // descending FoxPro tag keeps its keys, or falling.
    bool order_known() const { return header_.descending == 0; }

    void after_walk(IndexFile& file, const check::VisitedPages& visited, check::FindingSink& findings) const;
    // The free page is no page lost.
    std::uint64_t kept_free(IndexFile& file, const check::VisitedPages& visited) const;

private:
    const NtxHeader& header_;
};

}  // namespace keyrake::ntx
