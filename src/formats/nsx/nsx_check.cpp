#include "formats/nsx/nsx_check.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/nsx/nsx_keys.hpp"

namespace keyrake::nsx {
namespace {

using check::Finding;
using check::FindingKind;

}  // namespace

check::PageShape NsxCheckLayout::shape(Bytes bytes, std::uint32_t page, std::uint32_t depth,
                                       check::FindingSink& findings, std::span<const std::uint8_t> key_before,
                                       Decoded& decoded) const {
    const NsxPage node(bytes);
    decoded.records.clear();
    if (!flags_fit(node, page)) {
        Finding f = at_page(FindingKind::page_flags, page);
        f.header = node.flags();
        findings.found(f);
    }
    if (!record_width_sane(node.record_width())) {
        Finding f = at_page(FindingKind::record_width, page);
        f.header = node.record_width();
        findings.found(f);
        if (node.leaf()) return {.entries = 0, .leaf = true, .branch = false};
    }
    if (node.leaf()) return leaf_shape(node, page, depth, findings, key_before, decoded);
    if (!branch_fits(node)) {
        Finding f = at_page(FindingKind::key_count, page);
        f.count = node.key_count();
        findings.found(f);
        return {};
    }
    return {.entries = node.key_count(), .leaf = false, .branch = true};
}

check::PageShape NsxCheckLayout::leaf_shape(const NsxPage& node, std::uint32_t page, std::uint32_t depth,
                                            check::FindingSink& findings, std::span<const std::uint8_t> key_before,
                                            Decoded& decoded) const {
    const std::uint32_t count = node.key_count();
    if (count == 0 && depth > 0) findings.found(at_page(FindingKind::empty_page, page));
    std::array<std::uint8_t, NSX_PAGE_SIZE> key{};
    const bool has_before = key_before.size() == key_size_;
    if (has_before) std::copy(key_before.begin(), key_before.end(), key.begin());
    const std::span<std::uint8_t> bytes(key.data(), key_size_);
    LeafReader reader(node, bytes, has_before ? key_size_ : 0, fill_byte(type_));
    const std::uint32_t most = std::min(count, MOST_LEAF_KEYS);
    decoded.keys.resize(std::size_t{most} * key_size_);
    for (std::uint32_t i = 0; i < count; ++i) {
        const LeafReader::Next next = i < most ? reader.next() : LeafReader::Next{std::nullopt, LeafFault::past_free_area};
        if (!next.key) {
            Finding f = at_page(FindingKind::leaf_coding, page);
            f.entry = i;
            f.reason = std::string(leaf_fault_text(*next.fault));
            findings.found(f);
            return {.entries = i, .leaf = true, .branch = false};
        }
        std::copy(bytes.begin(), bytes.end(), decoded.keys.begin() + static_cast<std::ptrdiff_t>(std::size_t{i} * key_size_));
        decoded.records.push_back(next.key->record);
    }
    if (reader.offset() != node.free_area()) {
        Finding f = at_page(FindingKind::free_area, page);
        f.header = node.free_area();
        f.expected = reader.offset();
        findings.found(f);
    }
    return {.entries = count, .leaf = true, .branch = false};
}

std::optional<check::PageEntry> NsxCheckLayout::entry(Bytes bytes, const Decoded& decoded, std::uint32_t i) const {
    const NsxPage node(bytes);
    if (node.leaf()) {
        if (i >= decoded.records.size()) return std::nullopt;
        return check::PageEntry{
            .key = std::span<const std::uint8_t>(decoded.keys).subspan(std::size_t{i} * key_size_, key_size_),
            .record = decoded.records[i],
        };
    }
    const auto e = node.branch_entry(i, key_size_);
    if (!e) return std::nullopt;
    return check::PageEntry{.key = e->key, .record = e->record};
}

int NsxCheckLayout::compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const {
    const std::size_t n = std::min(a.size(), b.size());
    return n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
}

void NsxCheckLayout::after_walk(IndexFile& file, const check::VisitedPages& visited, check::FindingSink&) const {
    if (!pages_) return;
    // Pages are named by 32-bit offsets: the map fits in memory's indexes.
    const auto mapped = static_cast<std::size_t>(mapped_pages(file));
    if (pages_->reached.size() < mapped) pages_->reached.resize(mapped, false);
    for (std::size_t i = 1; i < mapped; ++i) {
        if (visited.seen(static_cast<std::uint32_t>(i))) pages_->reached[i] = true;
    }
}

}  // namespace keyrake::nsx
