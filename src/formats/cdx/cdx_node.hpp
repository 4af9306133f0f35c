// A node of a FoxPro compact index, 512 bytes:
//
//   0   u16 attributes: bit 0 root, bit 1 leaf (other bits carry nothing we read)
//   2   u16 key count n
//   4   i32 left sibling, 8 i32 right sibling: byte offsets, -1 at a level's ends
//
// An interior node holds from 12 n entries of the key in full, the record
// number (u32 big-endian) and the child's offset (u32 big-endian); each
// entry repeats the last key and record of its child.
//
// A leaf has a 24-byte head (free bytes, the masks, the bit widths of the
// record number, duplicate count and trailing count, and the bytes of an
// entry), then n entries of `bytes` bytes each, little-endian: the record
// number in the low bits, the duplicate count above it, the trailing count
// on top. The keys' stored bytes are packed from the node's end backwards:
// key i is the first `dup` bytes of key i-1, then its keylen - dup - trail
// stored bytes, then `trail` fill bytes. Every read is checked against the
// node's end whatever the fields say.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "formats/cdx/cdx_header.hpp"
#include "index_format/byte_order.hpp"

namespace keyrake::cdx {

using CdxNodeBytes = std::span<const std::uint8_t, CDX_NODE_SIZE>;

namespace node_offset {
inline constexpr std::size_t attributes = 0;
inline constexpr std::size_t key_count = 2;
inline constexpr std::size_t left = 4;
inline constexpr std::size_t right = 8;
inline constexpr std::size_t interior_entries = 12;
inline constexpr std::size_t free_bytes = 12;
inline constexpr std::size_t record_mask = 14;
inline constexpr std::size_t duplicate_mask = 18;
inline constexpr std::size_t trail_mask = 19;
inline constexpr std::size_t record_bits = 20;
inline constexpr std::size_t duplicate_bits = 21;
inline constexpr std::size_t trail_bits = 22;
inline constexpr std::size_t entry_bytes = 23;
inline constexpr std::size_t leaf_entries = 24;
}  // namespace node_offset

inline constexpr std::uint16_t ATTRIBUTE_ROOT = 0x01;
inline constexpr std::uint16_t ATTRIBUTE_LEAF = 0x02;
inline constexpr std::uint32_t NO_SIBLING = 0xFFFFFFFF;

constexpr std::uint32_t get_u32be(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct InteriorEntry {
    std::span<const std::uint8_t> key;
    std::uint32_t record;
    std::uint32_t child;
};

// A leaf's head fields.
struct LeafHead {
    std::uint16_t free_bytes;
    std::uint32_t record_mask;
    std::uint8_t duplicate_mask, trail_mask;
    std::uint8_t record_bits, duplicate_bits, trail_bits;
    std::uint8_t entry_bytes;
};

// Why a leaf's entries cannot be decoded.
enum class LeafFault {
    entry_bits,   // the widths do not add up to the entry's bytes, or an entry is over 8 bytes
    table_past_end,  // the entry table runs past the node
    counts_too_long,  // an entry's duplicate and trailing counts exceed the key length
    first_takes_bytes,  // the first entry takes bytes from a key before it
    keys_overlap,  // the stored key bytes reach into the entry table
};

class CdxNode {
public:
    explicit CdxNode(CdxNodeBytes bytes) : bytes_(bytes) {}

    std::uint16_t attributes() const { return get_u16le(bytes_.data() + node_offset::attributes); }
    bool leaf() const { return (attributes() & ATTRIBUTE_LEAF) != 0; }
    bool root() const { return (attributes() & ATTRIBUTE_ROOT) != 0; }
    std::uint16_t key_count() const { return get_u16le(bytes_.data() + node_offset::key_count); }
    std::uint32_t left() const { return get_u32le(bytes_.data() + node_offset::left); }
    std::uint32_t right() const { return get_u32le(bytes_.data() + node_offset::right); }

    // Interior entries that fit in a node of keys `key_length` long.
    static std::uint32_t interior_room(std::uint16_t key_length) {
        return static_cast<std::uint32_t>((CDX_NODE_SIZE - node_offset::interior_entries) / (key_length + 8u));
    }
    // Interior entry i, for i below interior_room(key_length).
    InteriorEntry interior(std::uint32_t i, std::uint16_t key_length) const {
        const std::uint8_t* at = bytes_.data() + node_offset::interior_entries + std::size_t{i} * (key_length + 8u);
        return InteriorEntry{
            .key = std::span<const std::uint8_t>(at, key_length),
            .record = get_u32be(at + key_length),
            .child = get_u32be(at + key_length + 4),
        };
    }

    LeafHead leaf_head() const {
        const std::uint8_t* p = bytes_.data();
        namespace at = node_offset;
        return LeafHead{
            .free_bytes = get_u16le(p + at::free_bytes),
            .record_mask = get_u32le(p + at::record_mask),
            .duplicate_mask = p[at::duplicate_mask],
            .trail_mask = p[at::trail_mask],
            .record_bits = p[at::record_bits],
            .duplicate_bits = p[at::duplicate_bits],
            .trail_bits = p[at::trail_bits],
            .entry_bytes = p[at::entry_bytes],
        };
    }

    CdxNodeBytes bytes() const { return bytes_; }

private:
    CdxNodeBytes bytes_;
};

// One decoded leaf entry.
struct LeafEntry {
    std::uint32_t record;
    std::uint8_t duplicates;
    std::uint8_t trailing;
    std::span<const std::uint8_t> key;  // the full key, rebuilt
};

// Why a leaf's entries stop decoding, and at which entry (those before it
// decode).
struct LeafKeyFault {
    LeafFault fault;
    std::uint32_t entry;
};

// A leaf's entries rebuilt, kept for as long as the leaf is in hand: room
// for the most keys a leaf holds, reused leaf after leaf.
class LeafKeys {
public:
    explicit LeafKeys(std::uint16_t key_length);

    // Decodes the leaf: nothing when every entry decodes, else the fault and
    // the entry where it lies (entries before it stay decoded).
    using Fault = LeafKeyFault;
    std::optional<Fault> decode(const CdxNode& node, std::uint8_t fill);

    std::uint32_t count() const { return count_; }
    LeafEntry entry(std::uint32_t i) const {
        return LeafEntry{records_[i], duplicates_[i], trailing_[i],
                         std::span<const std::uint8_t>(keys_.data() + std::size_t{i} * key_length_, key_length_)};
    }
    // The decoded fields of entry i at [i] (keys at i * key_length()): for a
    // loop over them all that keeps the pointers at hand.
    struct Columns {
        const std::uint32_t* records;
        const std::uint8_t* duplicates;
        const std::uint8_t* trailing;
        const std::uint8_t* keys;
    };
    Columns columns() const { return {records_.data(), duplicates_.data(), trailing_.data(), keys_.data()}; }
    std::uint16_t key_length() const { return key_length_; }
    // Where the stored key bytes start: what the free-space field counts to.
    std::uint32_t key_data_start() const { return key_data_start_; }
    std::uint32_t entry_table_end() const { return entry_table_end_; }

private:

    std::uint16_t key_length_;
    std::uint32_t count_ = 0;
    std::uint32_t key_data_start_ = CDX_NODE_SIZE;
    std::uint32_t entry_table_end_ = node_offset::leaf_entries;
    std::vector<std::uint32_t> records_;
    std::vector<std::uint8_t> duplicates_, trailing_;
    std::vector<std::uint8_t> keys_;
};

// The most entries a leaf holds: entries of one byte, keys all duplicates.
inline constexpr std::uint32_t MOST_LEAF_ENTRIES = CDX_NODE_SIZE - node_offset::leaf_entries;

}  // namespace keyrake::cdx
