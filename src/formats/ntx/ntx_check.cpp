#include "formats/ntx/ntx_check.hpp"

#include <algorithm>
#include <cstring>

namespace keyrake::ntx {
namespace {

using check::Finding;
using check::FindingKind;

// Clipper's rule for the items a page holds: as many items and their slots
// as fit beside the count, less one for the right-most child, made even.
std::uint32_t clipper_max_items(std::uint32_t item_size) {
    return (1022 / (item_size + 2) - 1) & ~1u;
}

}  // namespace

void note_ntx_header(const NtxHeader& header, check::FindingSink& findings) {
    const std::uint32_t fit = clipper_max_items(header.item_size);
    if (header.max_items != fit) findings.found(header_note(FindingKind::max_keys, header.max_items, fit));
    if (header.descending != 0) {
        Finding f;
        f.kind = FindingKind::order_not_checked;
        f.header = header.descending;
        findings.found(f);
    }
    if (header.half_page != header.max_items / 2) {
        findings.found(header_note(FindingKind::half_page, header.half_page, header.max_items / 2));
    }
}

check::PageShape NtxCheckLayout::shape(Bytes bytes, std::uint32_t page, std::uint32_t depth,
                                       check::FindingSink& findings) const {
    const NtxPage node(bytes, header_);
    const std::uint32_t count = node.key_count();
    if (count > header_.max_items) {
        Finding f = at_page(FindingKind::key_count, page);
        f.count = count;
        findings.found(f);
        return {};
    }
    if (!slot_table_is_an_order(node)) findings.found(at_page(FindingKind::slot_table, page));
    if (const auto past = item_past_end(node, count)) {
        Finding f = at_page(FindingKind::key_past_end, page);
        f.entry = *past;
        findings.found(f);
        return {};
    }
    std::uint32_t zero = 0;
    for (std::uint32_t j = 0; j <= count; ++j) {
        if (*node.child(j) == 0) ++zero;
    }
    if (zero == count + 1) {
        // An empty root is an empty index; anywhere else it is a page lost.
        if (count == 0 && depth > 0) findings.found(at_page(FindingKind::empty_page, page));
        return {.entries = count, .leaf = true, .branch = false};
    }
    if (zero > 0) {
        // Its items are still entries; what hangs below it is not walked.
        findings.found(at_page(FindingKind::mixed_page, page));
        return {.entries = count, .leaf = false, .branch = false};
    }
    return {.entries = count, .leaf = false, .branch = true};
}

bool NtxCheckLayout::slot_table_is_an_order(const NtxPage& node) const {
    const std::uint32_t slots = node.slots();
    const std::uint64_t first = 2 + 2 * std::uint64_t{slots};
    std::array<bool, MOST_SLOTS> named{};
    for (std::uint32_t i = 0; i < slots; ++i) {
        const auto at = node.slot(i);
        const bool fixed = at && *at >= first && (*at - first) % header_.item_size == 0 &&
                           (*at - first) / header_.item_size < slots;
        const std::size_t k = fixed ? static_cast<std::size_t>((*at - first) / header_.item_size) : 0;
        if (!fixed || named[k]) return false;
        named[k] = true;
    }
    return true;
}

std::optional<std::uint32_t> NtxCheckLayout::item_past_end(const NtxPage& node, std::uint32_t count) const {
    for (std::uint32_t i = 0; i <= count; ++i) {
        if (!(i < count ? node.item(i).has_value() : node.child(i).has_value())) return i;
    }
    return std::nullopt;
}

int NtxCheckLayout::compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const {
    const std::size_t n = std::min(a.size(), b.size());
    return n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
}

bool NtxCheckLayout::free_page_is_free(IndexFile& file, const check::VisitedPages& visited) const {
    const std::uint32_t free = header_.free_page;
    const std::uint64_t pages = mapped_pages(file);
    return free % NTX_PAGE_SIZE == 0 && page_index(free) < pages && !visited.seen(page_index(free));
}

void NtxCheckLayout::after_walk(IndexFile& file, const check::VisitedPages& visited,
                                check::FindingSink& findings) const {
    if (header_.free_page != 0 && !free_page_is_free(file, visited)) {
        findings.found(at_page(FindingKind::free_page, header_.free_page));
    }
}

std::uint64_t NtxCheckLayout::kept_free(IndexFile& file, const check::VisitedPages& visited) const {
    return header_.free_page != 0 && free_page_is_free(file, visited) && visited.unreached() > 0 ? 1 : 0;
}

}  // namespace keyrake::ntx
