// The one loop that decodes a compact leaf's entries, an entry at a time:
// each entry's fields from the leaf's own widths, its key rebuilt from the
// key before it, the stored bytes and the fill, then handed on at once. The
// entries kept whole (LeafKeys) and the report's straight print of a leaf
// are both this loop with another taker, so every check on the page's bytes
// lies here once.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <variant>

#include "formats/cdx/cdx_node.hpp"
#include "index_format/byte_order.hpp"
#include "index_format/short_key.hpp"

namespace keyrake::cdx {

namespace leaf_decode {

using key_words::low_bytes;
using key_words::put_u64le;
using key_words::WORD;

// The low `bytes` bytes of an entry of up to eight bytes at `at`, which
// lies in a page of which `room` bytes from `at` on remain.
inline std::uint64_t entry_value(const std::uint8_t* at, std::size_t room, unsigned bytes, std::uint64_t mask) {
    if (room >= WORD) return get_u64le(at) & mask;
    std::uint64_t value = 0;
    for (unsigned b = bytes; b-- > 0;) value = (value << 8) | at[b];
    return value;
}

}  // namespace leaf_decode

// A key of one or two words, rebuilt in registers (the stored bytes of an
// entry lie past the entry table, 24 or more bytes into the node).
template <std::size_t Words>
using ShortKey = keyrake::ShortKey<Words, CDX_NODE_SIZE>;

// A leaf's entry table as its head lays it out, once checked: the widths
// add up to an entry of one to eight bytes and the table ends in the node.
struct LeafLayout {
    std::uint32_t count;
    std::uint32_t table_end;  // where the entry table ends: the stored keys may not reach below it
    unsigned entry_bytes;
    std::uint64_t entry_mask, record_mask, duplicate_mask, trail_mask;
    unsigned duplicate_shift, trail_shift;
};

// The layout of a leaf's entries, or why there is none.
inline std::variant<LeafLayout, LeafFault> leaf_layout(const CdxNode& node) {
    const LeafHead head = node.leaf_head();
    const std::uint32_t n = node.key_count();
    const unsigned bits = unsigned{head.record_bits} + head.duplicate_bits + head.trail_bits;
    if (head.entry_bytes == 0 || head.entry_bytes > 8 || bits != 8u * head.entry_bytes || head.record_bits > 32 ||
        head.duplicate_bits > 8 || head.trail_bits > 8) {
        return LeafFault::entry_bits;
    }
    const std::uint64_t table_end = node_offset::leaf_entries + std::uint64_t{n} * head.entry_bytes;
    if (table_end > CDX_NODE_SIZE) return LeafFault::table_past_end;
    const unsigned size = head.entry_bytes;
    return LeafLayout{
        .count = n,
        .table_end = static_cast<std::uint32_t>(table_end),
        .entry_bytes = size,
        .entry_mask = size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1,
        .record_mask = (std::uint64_t{1} << head.record_bits) - 1,
        .duplicate_mask = (std::uint64_t{1} << head.duplicate_bits) - 1,
        .trail_mask = (std::uint64_t{1} << head.trail_bits) - 1,
        .duplicate_shift = head.record_bits,
        .trail_shift = unsigned{head.record_bits} + head.duplicate_bits,
    };
}

// What a decoding pass over a leaf came to.
struct LeafPass {
    std::uint32_t decoded;         // entries handed on
    std::uint32_t key_data_start;  // where the stored key bytes of those entries start
    std::optional<LeafKeyFault> fault;
};

// Decodes the leaf's entries in order, `key` rebuilding each key (a
// ShortKey, or a builder with the same rebuild), and calls
// take(record, duplicates, trailing, key) for each as soon as it is whole.
// Stops at the first entry whose counts or stored bytes do not fit.
template <typename Key, typename Take>
inline LeafPass decode_leaf_entries(const CdxNode& node, const LeafLayout& layout, std::size_t length,
                                    std::uint8_t fill, Key& key, Take&& take) {
    const std::uint8_t* page = node.bytes().data();
    const std::uint64_t fill_word = std::uint64_t{fill} * 0x0101010101010101u;
    // The layout's fields as locals: the taker's stores (a report's text)
    // could otherwise be taken to change them, and each read again.
    const std::uint32_t count = layout.count, table_end = layout.table_end;
    const unsigned entry_bytes = layout.entry_bytes, duplicate_shift = layout.duplicate_shift,
                   trail_shift = layout.trail_shift;
    const std::uint64_t entry_mask = layout.entry_mask, record_mask = layout.record_mask,
                        duplicate_mask = layout.duplicate_mask, trail_mask = layout.trail_mask;
    std::uint32_t data = CDX_NODE_SIZE;  // the stored bytes of key i end here
    std::uint32_t i = 0;
    for (; i < count; ++i) {
        const std::size_t at = node_offset::leaf_entries + std::size_t{i} * entry_bytes;
        const std::uint64_t value = leaf_decode::entry_value(page + at, CDX_NODE_SIZE - at, entry_bytes, entry_mask);
        const auto record = static_cast<std::uint32_t>(value & record_mask);
        const auto dup = static_cast<std::uint32_t>((value >> duplicate_shift) & duplicate_mask);
        const auto trail = static_cast<std::uint32_t>((value >> trail_shift) & trail_mask);
        if (dup + trail > length) return {i, data, LeafKeyFault{LeafFault::counts_too_long, i}};
        if (i == 0 && dup > 0) return {i, data, LeafKeyFault{LeafFault::first_takes_bytes, 0}};
        const std::uint32_t stored = static_cast<std::uint32_t>(length) - dup - trail;
        if (stored > data - table_end) return {i, data, LeafKeyFault{LeafFault::keys_overlap, i}};
        data -= stored;
        key.rebuild(dup, stored, page, data, fill_word);
        take(record, static_cast<std::uint8_t>(dup), static_cast<std::uint8_t>(trail), key);
    }
    return {i, data, std::nullopt};
}

// Decodes a leaf of keys `length` long, 1 to SHORT_KEY_MOST, each entry
// handed to take(record, duplicates, trailing, key) with its key a
// ShortKey of one word or two.
template <typename Take>
inline LeafPass decode_short_leaf(const CdxNode& node, std::size_t length, std::uint8_t fill, Take&& take) {
    const auto layout = leaf_layout(node);
    if (const LeafFault* fault = std::get_if<LeafFault>(&layout)) {
        return {0, CDX_NODE_SIZE, LeafKeyFault{*fault, 0}};
    }
    if (length <= leaf_decode::WORD) {
        ShortKey<1> key;
        return decode_leaf_entries(node, std::get<LeafLayout>(layout), length, fill, key, take);
    }
    ShortKey<2> key;
    return decode_leaf_entries(node, std::get<LeafLayout>(layout), length, fill, key, take);
}

}  // namespace keyrake::cdx
