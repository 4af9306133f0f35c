// How keyrake-check's walk reads an .nsx tag: 1024-byte pages named by
// their byte offsets; branch keys are real keys with records of their own
// (KeyRule::sequence), and a leaf's keys are rebuilt in order, the first
// from the key before the leaf, into the level's Decoded. The format's own
// predicates: a page's record width is 1 to 4 bytes, its flags say root
// on the tag's root alone, a branch's entries lie in the page, every leaf
// key decodes within the free area and the keys end exactly where it
// begins.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/nsx/nsx_header.hpp"
#include "formats/nsx/nsx_page.hpp"
#include "index_check/check_walk.hpp"
#include "index_check/finding.hpp"
#include "index_check/visited_pages.hpp"
#include "index_format/index_file.hpp"

namespace keyrake::nsx {

// The pages every tag's walk reached, so that the file, once every tag is
// walked, can say which of its pages no tag reaches.
struct FilePages {
    std::vector<bool> reached;  // by page index
    std::vector<bool> headers;  // the root header and the tag headers

    // A header, or a page of a tree walked before.
    bool taken(std::size_t i) const {
        return (i < headers.size() && headers[i]) || (i < reached.size() && reached[i]);
    }
};

class NsxCheckLayout {
public:
    static constexpr std::size_t page_size = NSX_PAGE_SIZE;
    static constexpr check::KeyRule key_rule = check::KeyRule::sequence;
    using Bytes = std::span<const std::uint8_t, page_size>;

    // A leaf's keys, rebuilt: key size bytes each.
    struct Decoded {
        std::vector<std::uint8_t> keys;
        std::vector<std::uint32_t> records;
    };

    NsxCheckLayout(const NsxTagHeader& header, FilePages* pages)
        : key_size_(header.key_size), type_(header.type()), unique_(header.unique != 0), root_(header.root),
          pages_(pages) {}

    std::uint64_t mapped_pages(IndexFile& file) const { return file.stored_pages() / (NSX_PAGE_SIZE / PAGE_SIZE); }
    std::uint32_t page_index(std::uint32_t page) const { return page / NSX_PAGE_SIZE; }
    std::uint64_t offset(std::uint32_t page) const { return page; }
    // A pointer off a page's start, or to a page of the file's headers or
    // of a tag walked before: a page belongs to one tag's tree.
    std::optional<check::FindingKind> child_fault(std::uint32_t child) const {
        if (child % NSX_PAGE_SIZE != 0) return check::FindingKind::child_not_a_page;
        if (pages_ && pages_->taken(child / NSX_PAGE_SIZE)) return check::FindingKind::page_shared;
        return std::nullopt;
    }

    check::PageShape shape(Bytes bytes, std::uint32_t page, std::uint32_t depth, check::FindingSink& findings,
                           std::span<const std::uint8_t> key_before, Decoded& decoded) const;
    std::optional<std::uint32_t> child(Bytes bytes, std::uint32_t j) const { return NsxPage(bytes).child(j, key_size_); }
    std::optional<check::PageEntry> entry(Bytes bytes, const Decoded& decoded, std::uint32_t i) const;

    // Keys in byte order: characters as they are, numbers and dates in
    // their ordered form.
    int compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const;
    bool unique() const { return unique_; }

    // Marks the pages this tag's walk reached in the file's map.
    void after_walk(IndexFile& file, const check::VisitedPages& visited, check::FindingSink& findings) const;
    // One tag's walk leaves the other tags' pages unreached: the file tells
    // the pages no tag reaches, once every tag is walked.
    std::uint64_t kept_free(IndexFile&, const check::VisitedPages& visited) const { return visited.unreached(); }

    // The named predicates.
    static bool record_width_sane(std::uint8_t width) { return width >= 1 && width <= 4; }
    bool flags_fit(const NsxPage& node, std::uint32_t page) const {
        return (node.flags() & ~(PAGE_LEAF | PAGE_ROOT)) == 0 && node.root() == (page == root_);
    }
    bool branch_fits(const NsxPage& node) const {
        return BRANCH_ENTRIES + std::uint64_t{node.key_count()} * (8 + key_size_) <= NSX_PAGE_SIZE;
    }

private:
    check::PageShape leaf_shape(const NsxPage& node, std::uint32_t page, std::uint32_t depth,
                                check::FindingSink& findings, std::span<const std::uint8_t> key_before,
                                Decoded& decoded) const;

    std::uint16_t key_size_;
    KeyType type_;
    bool unique_;
    std::uint32_t root_;
    FilePages* pages_;
};

}  // namespace keyrake::nsx
