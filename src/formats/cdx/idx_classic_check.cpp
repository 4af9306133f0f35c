#include "formats/cdx/idx_classic_check.hpp"

#include <algorithm>
#include <cstring>

namespace keyrake::cdx {
check::PageShape ClassicCheckLayout::shape(Bytes bytes, std::uint32_t page, std::uint32_t depth,
                                           check::FindingSink& findings) const {
    const CdxNode node(bytes);
    check_siblings(node, page, depth, findings);
    if (!count_fits(node)) {
        check::Finding f = at_page(check::FindingKind::key_count, page);
        f.count = node.key_count();
        findings.found(f);
        return {.entries = 0, .leaf = node.leaf(), .branch = false};
    }
    const std::uint32_t count = node.key_count();
    levels_[depth].parent = nullptr;
    if (count > 0 && depth > 0) check_last_child(node, page, depth, findings);
    if (count == 0) {
        // An empty root is an empty index; anywhere else it is a node lost.
        if (depth > 0 || !node.leaf()) findings.found(at_page(check::FindingKind::empty_page, page));
        return {.entries = 0, .leaf = node.leaf(), .branch = false};
    }
    if (node.leaf()) return {.entries = count, .leaf = true, .branch = false};
    levels_[depth].parent = bytes.data();
    // n entries lead to n children: the walk's bounds are the keys of the
    // first n - 1, the last child bounded by what bounds this node.
    return {.entries = count - 1, .leaf = false, .branch = true};
}

std::optional<std::uint32_t> ClassicCheckLayout::child(Bytes bytes, std::uint32_t j) const {
    const CdxNode node(bytes);
    if (node.leaf() || !count_fits(node) || j >= node.key_count()) return std::nullopt;
    return classic_entry(node, j, key_length_).pointer;
}

std::optional<check::PageEntry> ClassicCheckLayout::entry(Bytes bytes, std::uint32_t i) const {
    const CdxNode node(bytes);
    if (!count_fits(node) || i >= node.key_count()) return std::nullopt;
    const ClassicEntry e = classic_entry(node, i, key_length_);
    return check::PageEntry{.key = e.key, .record = node.leaf() ? e.pointer : 0};
}

int ClassicCheckLayout::compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const {
    const std::size_t n = std::min(a.size(), b.size());
    return n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
}

void ClassicCheckLayout::check_siblings(const CdxNode& node, std::uint32_t page, std::uint32_t depth,
                                        check::FindingSink& findings) const {
    Level& level = levels_[depth];
    const std::uint32_t left = level.has_before ? level.before : NO_SIBLING;
    if (node.left() != left) {
        check::Finding f = at_page(check::FindingKind::sibling_link, page);
        f.child = node.left();
        f.expected = left;
        findings.found(f);
    }
    if (level.has_before && level.before_right != page) {
        check::Finding f = at_page(check::FindingKind::sibling_link, level.before);
        f.child = level.before_right;
        f.expected = page;
        findings.found(f);
    }
    level.before = page;
    level.before_right = node.right();
    level.has_before = true;
}

void ClassicCheckLayout::check_last_child(const CdxNode& node, std::uint32_t page, std::uint32_t depth,
                                          check::FindingSink& findings) const {
    const std::uint8_t* parent_bytes = levels_[depth - 1].parent;
    if (parent_bytes == nullptr) return;
    const CdxNode parent(CdxNodeBytes(parent_bytes, CDX_NODE_SIZE));
    const ClassicEntry bound = classic_entry(parent, parent.key_count() - 1u, key_length_);
    if (bound.pointer != page) return;
    const ClassicEntry last = classic_entry(node, node.key_count() - 1u, key_length_);
    if (compare(last.key, bound.key) <= 0) return;
    check::Finding f = at_page(check::FindingKind::key_range, page);
    f.entry = node.key_count() - 1u;
    f.key.assign(last.key.begin(), last.key.end());
    f.other_key.assign(bound.key.begin(), bound.key.end());
    findings.found(f);
}

void ClassicCheckLayout::after_walk(IndexFile&, const check::VisitedPages&, check::FindingSink& findings) const {
    // The last node of each level links to no node after it.
    for (std::uint32_t d = 0; d < check::MAX_LEVELS && levels_[d].has_before; ++d) {
        if (levels_[d].before_right != NO_SIBLING) {
            check::Finding f = at_page(check::FindingKind::sibling_link, levels_[d].before);
            f.child = levels_[d].before_right;
            f.expected = NO_SIBLING;
            findings.found(f);
        }
    }
}

}  // namespace keyrake::cdx
