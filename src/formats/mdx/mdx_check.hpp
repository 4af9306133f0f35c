// How keyrake-check's walk reads an .mdx tag's tree: blocks of the header's
// size named by 512-byte page numbers, as .ndx's descendant: branch keys
// bound their subtrees from above (each is the last key of its child, as
// the independent writer TDbf writes them), only leaves hold records, and
// a branch has one child more than keys, the word after its last item.
// The format's own predicates: a count within the tag header's most, items
// and the tail inside the block, a branch with no zero child, a pointer
// where a block starts. Keys compare as their type says: character keys
// byte by byte, numeric keys by the numbers their BCD holds, date keys as
// doubles; a descending tag's order is reversed.
//
// The records of equal keys are not compared: TDbf writes them in record
// order when it builds a tag, but a key it inserts later (an edit, an
// append) goes after the equal keys already there, whatever its record,
// so a sound file may hold them in any order (200 edits in a shuffled
// order leave about half of a run's neighbours out of record order). Each
// record is in a run once: the table check tells a record named twice.
//
// The tags of a file share one map of the blocks any of them reaches: the
// pages no tag reaches (the stale generations dBASE leaves in place, or
// blocks lost) are the file's, counted once after every tag's walk, not
// for each tag; one tag's walk leaves every other tag's blocks unreached.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "formats/mdx/mdx_block.hpp"
#include "formats/mdx/mdx_header.hpp"
#include "formats/mdx/mdx_keys.hpp"
#include "formats/mdx/mdx_walk.hpp"
#include "index_check/check_walk.hpp"
#include "index_check/finding.hpp"
#include "index_check/visited_pages.hpp"
#include "index_format/index_file.hpp"

namespace keyrake::mdx {

// The blocks the file's tags reach, shared by their walks. Bit 0 stands
// for the four pages of the file header and the tag table.
struct ReachedBlocks {
    std::uint32_t block_pages = 1;
    std::vector<bool> reached;
    bool all_tags = true;  // false when a tag's damaged header leaves its tree unwalked

    std::uint64_t mapped(IndexFile& file) const {
        const std::uint64_t pages = file.stored_pages();
        return pages < FIRST_BLOCK_PAGE ? 1 : (pages - FIRST_BLOCK_PAGE) / block_pages + 1;
    }
    std::uint32_t index(std::uint32_t page) const {
        return page < FIRST_BLOCK_PAGE ? 0 : (page - FIRST_BLOCK_PAGE) / block_pages + 1;
    }
    void mark(std::uint32_t page) {
        const std::uint32_t i = index(page);
        if (i < reached.size()) reached[i] = true;
    }
    // The 512-byte pages of the blocks no tag reached, the unit the
    // file's pointers count in.
    std::uint64_t unreached_pages() const {
        std::uint64_t blocks = 0;
        for (std::size_t i = 1; i < reached.size(); ++i) blocks += reached[i] ? 0u : 1u;
        return blocks * block_pages;
    }
};

// Three-way order of two keys of a tag's type, ascending.
inline int compare_keys(std::uint8_t key_type, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (key_type == 'N') return compare_bcd(a, b);
    if (key_type == 'D') {
        const auto x = date_value(a), y = date_value(b);
        const double u = x ? *x : 0.0, v = y ? *y : 0.0;
        return u < v ? -1 : u > v ? 1 : 0;
    }
    const std::size_t n = std::min(a.size(), b.size());
    return n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
}

template <std::size_t Size>
class MdxCheckLayout {
public:
    static constexpr std::size_t page_size = Size;
    static constexpr check::KeyRule key_rule = check::KeyRule::bounds;
    using Bytes = std::span<const std::uint8_t, page_size>;

    MdxCheckLayout(const TagHeader& tag, ReachedBlocks& shared) : tag_(tag), shared_(&shared) {}

    std::uint64_t mapped_pages(IndexFile& file) const { return shared_->mapped(file); }
    std::uint32_t page_index(std::uint32_t page) const { return shared_->index(page); }
    std::uint64_t offset(std::uint32_t page) const { return std::uint64_t{page} * MDX_PAGE; }
    std::optional<check::FindingKind> child_fault(std::uint32_t child) const {
        if (!starts_a_block(child, shared_->block_pages)) return check::FindingKind::child_not_a_page;
        return std::nullopt;
    }

    // A leaf (the word after its last item is 0), a branch (every child
    // named), or damage: a count past the tag header's most, items outside
    // the block, a branch with a zero child.
    check::PageShape shape(Bytes bytes, std::uint32_t page, std::uint32_t depth, check::FindingSink& findings) const {
        const MdxBlock block(bytes, tag_.item_length, tag_.key_length);
        const std::uint32_t count = block.key_count();
        if (count > tag_.max_keys) {
            check::Finding f = at_page(check::FindingKind::key_count, page);
            f.count = count;
            findings.found(f);
            return {};
        }
        const auto tail = block.tail(count);
        if (!tail) {
            check::Finding f = at_page(check::FindingKind::key_past_end, page);
            f.entry = count;
            findings.found(f);
            return {};
        }
        if (*tail == 0) {
            if (count == 0 && depth > 0) findings.found(at_page(check::FindingKind::empty_page, page));
            return {.entries = count, .leaf = true, .branch = false};
        }
        for (std::uint32_t j = 0; j < count; ++j) {
            if (block.item(j)->pointer == 0) {
                check::Finding f = at_page(check::FindingKind::mixed_page, page);
                findings.found(f);
                return {.entries = count, .leaf = false, .branch = false};
            }
        }
        return {.entries = count, .leaf = false, .branch = true};
    }

    std::optional<std::uint32_t> child(Bytes bytes, std::uint32_t j) const {
        const MdxBlock block(bytes, tag_.item_length, tag_.key_length);
        return block.child(j, block.key_count());
    }
    std::optional<check::PageEntry> entry(Bytes bytes, std::uint32_t i) const {
        const auto item = MdxBlock(bytes, tag_.item_length, tag_.key_length).item(i);
        if (!item) return std::nullopt;
        return check::PageEntry{.key = item->key, .record = item->pointer};
    }
    int compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const {
        const int c = compare_keys(tag_.key_type, a, b);
        return tag_.descending() ? -c : c;
    }
    bool unique() const { return tag_.is_unique(); }

    // Adds this tag's blocks to the file's map; those already in it belong
    // to a tag before (its tree or its header): one finding for the tag.
    void after_walk(IndexFile&, const check::VisitedPages& visited, check::FindingSink& findings) const {
        std::int64_t shared = 0;
        std::size_t first = 0;
        for (std::size_t i = 1; i < shared_->reached.size(); ++i) {
            if (!visited.seen(static_cast<std::uint32_t>(i))) continue;
            if (shared_->reached[i] && shared++ == 0) first = i;
            shared_->reached[i] = true;
        }
        if (shared == 0) return;
        check::Finding f = at_page(check::FindingKind::tag_blocks_shared,
                                   static_cast<std::uint32_t>(FIRST_BLOCK_PAGE + (first - 1) * shared_->block_pages));
        f.count = shared;
        findings.found(f);
    }
    // None of a tag's walk: what no tag reaches is told for the file.
    std::uint64_t kept_free(IndexFile&, const check::VisitedPages& visited) const { return visited.unreached(); }

private:
    static check::Finding at_page(check::FindingKind kind, std::uint32_t page) {
        check::Finding f;
        f.kind = kind;
        f.page = page;
        return f;
    }

    const TagHeader& tag_;
    ReachedBlocks* shared_;
};

// The tag table's threads as a tree of names: findings for the tags
// whose threads do not fit it, or the note that none are kept.
void note_tag_threads(std::span<const TagEntry> entries, check::FindingSink& findings);

}  // namespace keyrake::mdx
