#include "formats/cdx/cdx_node.hpp"

#include <cstring>

namespace keyrake::cdx {
namespace {

// Keys are rebuilt eight bytes at a time: each copy may write up to seven
// bytes past the key it rebuilds (into the next key's room, rebuilt after
// it, or this padding), and reads as far past its source, so a source in
// the page is read by words only where the page holds them.
constexpr std::size_t WORD = 8;
constexpr std::size_t KEY_PADDING = 2 * WORD;

std::uint64_t load_word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, WORD);
    return w;
}
void store_word(std::uint8_t* p, std::uint64_t w) { std::memcpy(p, &w, WORD); }

// Copies `n` bytes a word at a time, whole words of `from` read and of
// `to` written; `to` may start inside the words read (a key after the key
// it copies from), since every byte wanted lies before `to`.
void copy_words(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    for (std::size_t at = 0; at < n; at += WORD) store_word(to + at, load_word(from + at));
}

// The low `bytes` bytes of an entry of up to eight bytes at `at`, which
// lies in a page of which `room` bytes from `at` on remain.
std::uint64_t entry_value(const std::uint8_t* at, std::size_t room, unsigned bytes, std::uint64_t mask) {
    if (room >= WORD) return get_u64le(at) & mask;
    std::uint64_t value = 0;
    for (unsigned b = bytes; b-- > 0;) value = (value << 8) | at[b];
    return value;
}

}  // namespace

LeafKeys::LeafKeys(std::uint16_t key_length)
    : key_length_(key_length),
      records_(MOST_LEAF_ENTRIES),
      duplicates_(MOST_LEAF_ENTRIES),
      trailing_(MOST_LEAF_ENTRIES),
      keys_(std::size_t{MOST_LEAF_ENTRIES} * key_length + KEY_PADDING) {}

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
    const unsigned size = head.entry_bytes;
    const std::uint64_t entry_mask = size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
    const std::uint64_t record_mask = (std::uint64_t{1} << head.record_bits) - 1;
    const std::uint64_t duplicate_mask = (std::uint64_t{1} << head.duplicate_bits) - 1;
    const std::uint64_t trail_mask = (std::uint64_t{1} << head.trail_bits) - 1;
    const unsigned duplicate_shift = head.record_bits;
    const unsigned trail_shift = unsigned{head.record_bits} + head.duplicate_bits;
    const std::size_t length = key_length_;
    const std::uint64_t fill_word = std::uint64_t{fill} * 0x0101010101010101u;
    std::uint32_t data = CDX_NODE_SIZE;  // the stored bytes of key i end here
    std::uint8_t* key = keys_.data();
    for (std::uint32_t i = 0; i < n; ++i, key += length) {
        const std::size_t at = node_offset::leaf_entries + std::size_t{i} * size;
        const std::uint64_t value = entry_value(page + at, CDX_NODE_SIZE - at, size, entry_mask);
        const auto record = static_cast<std::uint32_t>(value & record_mask);
        const auto dup = static_cast<std::uint32_t>((value >> duplicate_shift) & duplicate_mask);
        const auto trail = static_cast<std::uint32_t>((value >> trail_shift) & trail_mask);
        if (dup + trail > length) return Fault{LeafFault::counts_too_long, i};
        if (i == 0 && dup > 0) return Fault{LeafFault::first_takes_bytes, 0};
        const std::uint32_t stored = static_cast<std::uint32_t>(length) - dup - trail;
        if (stored > data - entry_table_end_) return Fault{LeafFault::keys_overlap, i};
        data -= stored;
        // The key before's first bytes, the stored ones after them, then
        // the fill; each later part overwrites what the one before wrote
        // past its end.
        if (dup > 0) copy_words(key, key - length, dup);
        if (stored > 0) {
            if (CDX_NODE_SIZE - data >= stored + WORD - 1) {
                copy_words(key + dup, page + data, stored);
            } else {
                std::memcpy(key + dup, page + data, stored);
            }
        }
        for (std::size_t k = dup + stored; k < length; k += WORD) store_word(key + k, fill_word);
        records_[i] = record;
        duplicates_[i] = static_cast<std::uint8_t>(dup);
        trailing_[i] = static_cast<std::uint8_t>(trail);
        count_ = i + 1;
    }
    key_data_start_ = data;
    return std::nullopt;
}

}  // namespace keyrake::cdx
