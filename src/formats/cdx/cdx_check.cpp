#include "formats/cdx/cdx_check.hpp"

#include <algorithm>
#include <cstring>

namespace keyrake::cdx {
namespace {

using check::Finding;
using check::FindingKind;

Finding at_entry(FindingKind kind, std::uint32_t page, std::uint32_t entry) {
    Finding f = at_page(kind, page);
    f.entry = entry;
    return f;
}

std::uint64_t mask_of(unsigned bits) { return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1; }

}  // namespace

bool CdxCheckLayout::bit_widths_make_the_entry(const LeafHead& h) {
    const unsigned bits = unsigned{h.record_bits} + h.duplicate_bits + h.trail_bits;
    return h.entry_bytes > 0 && h.entry_bytes <= 8 && bits == 8u * h.entry_bytes && h.record_bits <= 32 &&
           h.duplicate_bits <= 8 && h.trail_bits <= 8 && h.record_mask == mask_of(h.record_bits) &&
           h.duplicate_mask == mask_of(h.duplicate_bits) && h.trail_mask == mask_of(h.trail_bits);
}

bool CdxCheckLayout::free_space_matches(const LeafHead& head, const LeafKeys& keys) {
    return head.free_bytes == keys.key_data_start() - keys.entry_table_end();
}

check::PageShape CdxCheckLayout::shape(Bytes bytes, std::uint32_t page, std::uint32_t depth,
                                       check::FindingSink& findings) const {
    const CdxNode node(bytes);
    if (reached_ && page / CDX_NODE_SIZE < reached_->size() && (*reached_)[page / CDX_NODE_SIZE] != 0) {
        // Another tree of the file (or a tag header) holds it: walked once, for the first.
        Finding f = at_page(FindingKind::page_shared, page);
        f.child = page;
        findings.found(f);
        return {};
    }
    check_siblings(node, page, depth, findings);
    if (node.leaf()) return leaf_shape(node, page, depth, findings);
    const check::PageShape shape = interior_shape(node, page, findings);
    if (depth > 0 && shape.branch) {
        const InteriorEntry last = node.interior(shape.entries - 1, key_length_);
        check_parent_entry(page, depth, last.key, last.record, findings);
    }
    Level& level = levels_[depth];
    level.parent = shape.branch ? bytes.data() : nullptr;
    level.parent_page = page;
    level.parent_count = shape.entries;
    level.next_child = 0;
    return shape;
}

check::PageShape CdxCheckLayout::leaf_shape(const CdxNode& node, std::uint32_t page, std::uint32_t depth,
                                            check::FindingSink& findings) const {
    const LeafHead head = node.leaf_head();
    leaf_bytes_ = node.bytes().data();
    const auto fault = leaf_.decode(node, fill_byte(type_));
    leaf_sound_ = !fault;
    if (!bit_widths_make_the_entry(head)) findings.found(at_page(FindingKind::entry_bits, page));
    if (fault) {
        switch (fault->fault) {
            case LeafFault::entry_bits: break;  // told above
            case LeafFault::table_past_end: {
                Finding f = at_page(FindingKind::key_count, page);
                f.count = node.key_count();
                findings.found(f);
                break;
            }
            case LeafFault::counts_too_long:
            case LeafFault::first_takes_bytes:
                findings.found(at_entry(FindingKind::leaf_counts, page, fault->entry));
                break;
            case LeafFault::keys_overlap: findings.found(at_entry(FindingKind::key_overlap, page, fault->entry)); break;
        }
        return {.entries = 0, .leaf = true, .branch = false};
    }
    if (!free_space_matches(head, leaf_)) {
        Finding f = at_page(FindingKind::free_space, page);
        f.header = head.free_bytes;
        f.expected = leaf_.key_data_start() - leaf_.entry_table_end();
        findings.found(f);
    }
    const std::uint32_t count = leaf_.count();
    if (count == 0) {
        // An empty root is an empty tag; anywhere else it is a node lost.
        if (depth > 0) findings.found(at_page(FindingKind::empty_page, page));
        return {.entries = 0, .leaf = true, .branch = false};
    }
    if (depth > 0) {
        const LeafEntry last = leaf_.entry(count - 1);
        check_parent_entry(page, depth, last.key, last.record, findings);
    }
    return {.entries = count, .leaf = true, .branch = false};
}

check::PageShape CdxCheckLayout::interior_shape(const CdxNode& node, std::uint32_t page,
                                                check::FindingSink& findings) const {
    const std::uint32_t count = node.key_count();
    if (count > CdxNode::interior_room(key_length_)) {
        Finding f = at_page(FindingKind::key_count, page);
        f.count = count;
        findings.found(f);
        return {};
    }
    if (count == 0) {
        findings.found(at_page(FindingKind::empty_page, page));
        return {};
    }
    for (std::uint32_t j = 0; j < count; ++j) {
        if (node.interior(j, key_length_).child == 0) {
            Finding f = at_page(FindingKind::child_not_a_page, page);
            f.child = 0;
            findings.found(f);
        }
    }
    return {.entries = count, .leaf = false, .branch = true};
}

void CdxCheckLayout::check_siblings(const CdxNode& node, std::uint32_t page, std::uint32_t depth,
                                    check::FindingSink& findings) const {
    Level& level = levels_[depth];
    const std::uint32_t left = level.has_before ? level.before : NO_SIBLING;
    if (node.left() != left) {
        Finding f = at_page(FindingKind::sibling_link, page);
        f.child = node.left();
        f.expected = left;
        findings.found(f);
    }
    if (level.has_before && level.before_right != page) {
        Finding f = at_page(FindingKind::sibling_link, level.before);
        f.child = level.before_right;
        f.expected = page;
        findings.found(f);
    }
    level.before = page;
    level.before_right = node.right();
    level.has_before = true;
}

void CdxCheckLayout::check_parent_entry(std::uint32_t page, std::uint32_t depth,
                                        std::span<const std::uint8_t> last_key, std::uint32_t last_record,
                                        check::FindingSink& findings) const {
    Level& parent = levels_[depth - 1];
    if (parent.parent == nullptr) return;
    const CdxNode node(CdxNodeBytes(parent.parent, CDX_NODE_SIZE));
    for (std::uint32_t j = parent.next_child; j < parent.parent_count; ++j) {
        const InteriorEntry e = node.interior(j, key_length_);
        if (e.child != page) continue;
        parent.next_child = j + 1;
        if (e.record != last_record || !std::equal(e.key.begin(), e.key.end(), last_key.begin(), last_key.end())) {
            Finding f = at_entry(FindingKind::branch_key, parent.parent_page, j);
            f.record = e.record;
            f.key.assign(e.key.begin(), e.key.end());
            f.other_key.assign(last_key.begin(), last_key.end());
            findings.found(f);
        }
        return;
    }
}

std::optional<std::uint32_t> CdxCheckLayout::child(Bytes bytes, std::uint32_t j) const {
    const CdxNode node(bytes);
    if (node.leaf() || j >= node.key_count() || node.key_count() > CdxNode::interior_room(key_length_)) {
        return std::nullopt;
    }
    return node.interior(j, key_length_).child;
}

bool CdxCheckLayout::decoded(Bytes bytes) const {
    if (leaf_bytes_ != bytes.data()) {
        // Not the leaf in hand: decode it now.
        leaf_bytes_ = bytes.data();
        leaf_sound_ = !leaf_.decode(CdxNode(bytes), fill_byte(type_));
    }
    return leaf_sound_;
}

std::optional<check::PageEntry> CdxCheckLayout::entry(Bytes bytes, std::uint32_t i) const {
    const CdxNode node(bytes);
    if (node.leaf()) {
        if (!decoded(bytes) || i >= leaf_.count()) return std::nullopt;
        const LeafEntry e = leaf_.entry(i);
        return check::PageEntry{.key = e.key, .record = e.record};
    }
    if (i >= node.key_count() || node.key_count() > CdxNode::interior_room(key_length_)) return std::nullopt;
    const InteriorEntry e = node.interior(i, key_length_);
    return check::PageEntry{.key = e.key, .record = e.record};
}

int CdxCheckLayout::compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const {
    const std::size_t n = std::min(a.size(), b.size());
    return n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
}

void CdxCheckLayout::after_walk(IndexFile& file, const check::VisitedPages& visited,
                                check::FindingSink& findings) const {
    // The last node of each level links to no node after it.
    for (std::uint32_t d = 0; d < check::MAX_LEVELS && levels_[d].has_before; ++d) {
        if (levels_[d].before_right != NO_SIBLING) {
            Finding f = at_page(FindingKind::sibling_link, levels_[d].before);
            f.child = levels_[d].before_right;
            f.expected = NO_SIBLING;
            findings.found(f);
        }
    }
    if (reached_) {
        const std::uint64_t blocks = std::min<std::uint64_t>(mapped_pages(file), reached_->size());
        for (std::uint64_t b = 0; b < blocks; ++b) {
            if (visited.seen(static_cast<std::uint32_t>(b))) (*reached_)[static_cast<std::size_t>(b)] = 1;
        }
    }
}

std::uint64_t CdxCheckLayout::kept_free(IndexFile&, const check::VisitedPages& visited) const {
    // In a file of many trees the blocks no tree reaches are counted once
    // for the file, after every tag; a single tag's header has two blocks.
    if (reached_) return visited.unreached();
    return visited.seen(1) ? 0 : std::min<std::uint64_t>(visited.unreached(), 1);
}

}  // namespace keyrake::cdx
