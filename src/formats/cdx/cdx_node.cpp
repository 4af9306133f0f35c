#include "formats/cdx/cdx_node.hpp"

#include <cstring>

namespace keyrake::cdx {

LeafKeys::LeafKeys(std::uint16_t key_length)
    : key_length_(key_length),
      records_(MOST_LEAF_ENTRIES),
      duplicates_(MOST_LEAF_ENTRIES),
      trailing_(MOST_LEAF_ENTRIES),
      keys_(std::size_t{MOST_LEAF_ENTRIES} * key_length) {}

std::optional<LeafKeys::Fault> LeafKeys::decode(const CdxNode& node, std::uint8_t fill) {
    count_ = 0;
    const LeafHead head = node.leaf_head();
    const std::uint32_t n = node.key_count();
    const unsigned bits = unsigned{head.record_bits} + head.duplicate_bits + head.trail_bits;
    key_data_start_ = CDX_NODE_SIZE;
    entry_table_end_ = node_offset::leaf_entries;
    if (head.entry_bytes == 0 || head.entry_bytes > 8 || bits != 8u * head.entry_bytes || head.record_bits > 32 ||
        head.duplicate_bits > 8 || head.trail_bits > 8) {
        return Fault{LeafFault::entry_bits, 0};
    }
    const std::uint64_t table_end = node_offset::leaf_entries + std::uint64_t{n} * head.entry_bytes;
    if (table_end > CDX_NODE_SIZE) return Fault{LeafFault::table_past_end, 0};
    entry_table_end_ = static_cast<std::uint32_t>(table_end);
    const std::uint8_t* page = node.bytes().data();
    const std::uint64_t record_mask = (std::uint64_t{1} << head.record_bits) - 1;
    const std::uint64_t duplicate_mask = (std::uint64_t{1} << head.duplicate_bits) - 1;
    const std::uint64_t trail_mask = (std::uint64_t{1} << head.trail_bits) - 1;
    std::uint32_t data = CDX_NODE_SIZE;  // the stored bytes of key i end here
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* at = page + node_offset::leaf_entries + std::size_t{i} * head.entry_bytes;
        std::uint64_t value = 0;
        for (unsigned b = head.entry_bytes; b-- > 0;) value = (value << 8) | at[b];
        const auto record = static_cast<std::uint32_t>(value & record_mask);
        const auto dup = static_cast<std::uint32_t>((value >> head.record_bits) & duplicate_mask);
        const auto trail = static_cast<std::uint32_t>((value >> (head.record_bits + head.duplicate_bits)) & trail_mask);
        if (dup + trail > key_length_) return Fault{LeafFault::counts_too_long, i};
        if (i == 0 && dup > 0) return Fault{LeafFault::first_takes_bytes, 0};
        const std::uint32_t stored = key_length_ - dup - trail;
        if (stored > data - entry_table_end_) return Fault{LeafFault::keys_overlap, i};
        data -= stored;
        std::uint8_t* key = keys_.data() + std::size_t{i} * key_length_;
        if (dup > 0) std::memcpy(key, key - key_length_, dup);
        if (stored > 0) std::memcpy(key + dup, page + data, stored);
        if (trail > 0) std::memset(key + dup + stored, fill, trail);
        records_[i] = record;
        duplicates_[i] = static_cast<std::uint8_t>(dup);
        trailing_[i] = static_cast<std::uint8_t>(trail);
        count_ = i + 1;
    }
    key_data_start_ = data;
    return std::nullopt;
}

}  // namespace keyrake::cdx
