#include "formats/cdx/cdx_node.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/cdx/cdx_leaf_decode.hpp"

namespace keyrake::cdx {
namespace {

// Keys of more than two words are rebuilt in memory a word of eight bytes
// at a time: each word of key i is the same word of key i-1 up to the
// duplicate count, the stored bytes after it, then the fill. Each word is
// written with one store, the last up to seven bytes past the key (into the
// next key's room, rebuilt after it, or the padding), so that reading it
// back for the next key takes it from that one store, not from pieces of
// several (which stalls the load). A key's words are rebuilt from the last
// to the first: none of them then overwrites, before it is read, the end of
// a word of the key before. Keys of one or two words are kept in registers
// from one entry to the next (ShortKey).
using leaf_decode::low_bytes;
using leaf_decode::put_u64le;
using leaf_decode::WORD;
constexpr std::size_t KEY_PADDING = WORD;

// Bytes [from, to) of the page, from < to, as a word whose byte k is the
// page's byte `start + k` (bytes outside [from, to) are zero or anything):
// one load where the page holds the whole word, else byte by byte.
std::uint64_t page_word(const std::uint8_t* page, std::size_t start, std::size_t from, std::size_t to) {
    if (start + WORD <= CDX_NODE_SIZE) return get_u64le(page + start);
    std::uint64_t word = 0;
    for (std::size_t at = from; at < to; ++at) word |= std::uint64_t{page[at]} << (8 * (at - start));
    return word;
}

// Key i rebuilt at `key` from the key before it at `key - length`, its
// `stored` bytes at page offset `data` and `fill`.
void rebuild_key(std::uint8_t* key, std::size_t length, std::size_t dup, std::size_t stored, const std::uint8_t* page,
                 std::size_t data, std::uint64_t fill_word) {
    const std::size_t stored_end = dup + stored;
    for (std::size_t w = (length + WORD - 1) / WORD; w-- > 0;) {
        const std::size_t first = w * WORD;
        const std::size_t from_before = dup > first ? std::min(dup - first, WORD) : 0;
        const std::size_t to_stored = stored_end > first ? std::min(stored_end - first, WORD) : 0;
        std::uint64_t word = fill_word & ~low_bytes(to_stored);
        if (from_before > 0) word |= get_u64le(key - length + first) & low_bytes(from_before);
        if (to_stored > from_before) {
            // Key byte first + k is page byte data + first + k - dup; the
            // first such byte wanted is at data or after it.
            const std::size_t start = data + first - dup;
            const std::uint64_t bytes = page_word(page, start, start + from_before, start + to_stored);
            word |= bytes & low_bytes(to_stored) & ~low_bytes(from_before);
        }
        put_u64le(key + first, word);
    }
}

// A key of any length rebuilt in place in the keys' room, after the key
// before it; moved on to the next key's room once taken.
struct LongKey {
    std::uint8_t* key;
    std::size_t length;
    void rebuild(std::size_t dup, std::size_t stored, const std::uint8_t* page, std::size_t data,
                 std::uint64_t fill_word) {
        rebuild_key(key, length, dup, stored, page, data, fill_word);
    }
};

}  // namespace

LeafKeys::LeafKeys(std::uint16_t key_length)
    : key_length_(key_length),
      records_(MOST_LEAF_ENTRIES),
      duplicates_(MOST_LEAF_ENTRIES),
      trailing_(MOST_LEAF_ENTRIES),
      keys_(std::size_t{MOST_LEAF_ENTRIES} * key_length + KEY_PADDING) {}

std::optional<LeafKeys::Fault> LeafKeys::decode(const CdxNode& node, std::uint8_t fill) {
    count_ = 0;
    key_data_start_ = CDX_NODE_SIZE;
    entry_table_end_ = node_offset::leaf_entries;
    const auto layout = leaf_layout(node);
    if (const LeafFault* fault = std::get_if<LeafFault>(&layout)) return Fault{*fault, 0};
    const LeafLayout& l = std::get<LeafLayout>(layout);
    entry_table_end_ = l.table_end;
    // The fields go through locals: a store through a byte pointer could
    // be any member's, and would have them all read again each entry.
    std::uint32_t* records = records_.data();
    std::uint8_t* duplicates = duplicates_.data();
    std::uint8_t* trailing = trailing_.data();
    std::uint8_t* out = keys_.data();
    const std::size_t length = key_length_;
    std::uint32_t i = 0;
    const auto keep = [&](std::uint32_t record, std::uint8_t dup, std::uint8_t trail, auto& key) {
        if constexpr (requires { key.store(out); }) {
            key.store(out);  // into this key's room and the next one's, or the padding
            out += length;
        } else {
            key.key += length;
        }
        records[i] = record;
        duplicates[i] = dup;
        trailing[i] = trail;
        ++i;
    };
    const std::size_t words = (length + WORD - 1) / WORD;
    LeafPass pass;
    if (words == 1) {
        ShortKey<1> key;
        pass = decode_leaf_entries(node, l, length, fill, key, keep);
    } else if (words == 2) {
        ShortKey<2> key;
        pass = decode_leaf_entries(node, l, length, fill, key, keep);
    } else {
        LongKey key{out, length};
        pass = decode_leaf_entries(node, l, length, fill, key, keep);
    }
    count_ = pass.decoded;
    if (!pass.fault) key_data_start_ = pass.key_data_start;
    return pass.fault;
}

}  // namespace keyrake::cdx
