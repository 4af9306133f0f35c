#include "formats/cdx/cdx_node.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace keyrake::cdx {
namespace {

// Keys are rebuilt a word of eight bytes at a time: each word of key i is
// the same word of key i-1 up to the duplicate count, the stored bytes
// after it, then the fill. Each word is written with one store, the last up
// to seven bytes past the key (into the next key's room, rebuilt after it,
// or the padding), so that reading it back for the next key takes it from
// that one store, not from pieces of several (which stalls the load). A
// key's words are rebuilt from the last to the first: none of them then
// overwrites, before it is read, the end of a word of the key before. Keys
// of one or two words are kept in registers from one entry to the next.
constexpr std::size_t WORD = 8;
constexpr std::size_t KEY_PADDING = WORD;

void put_u64le(std::uint8_t* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, WORD);
    } else {
        for (std::size_t b = 0; b < WORD; ++b) p[b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
}

// The low `n` bytes of a word, n from 0 to 8.
constexpr std::uint64_t low_bytes(std::size_t n) {
    return n >= WORD ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

// Bytes [from, to) of the page, from < to, as a word whose byte k is the
// page's byte `start + k` (bytes outside [from, to) are zero or anything):
// one load where the page holds the whole word, else byte by byte.
std::uint64_t page_word(const std::uint8_t* page, std::size_t start, std::size_t from, std::size_t to) {
    if (start + WORD <= CDX_NODE_SIZE) return get_u64le(page + start);
    std::uint64_t word = 0;
    for (std::size_t at = from; at < to; ++at) word |= std::uint64_t{page[at]} << (8 * (at - start));
    return word;
}

// The low `bytes` bytes of an entry of up to eight bytes at `at`, which
// lies in a page of which `room` bytes from `at` on remain.
std::uint64_t entry_value(const std::uint8_t* at, std::size_t room, unsigned bytes, std::uint64_t mask) {
    if (room >= WORD) return get_u64le(at) & mask;
    std::uint64_t value = 0;
    for (unsigned b = bytes; b-- > 0;) value = (value << 8) | at[b];
    return value;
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

// The page's eight bytes from `start` on, those past its end as zeros.
std::uint64_t page_word_from(const std::uint8_t* page, std::size_t start) {
    if (start + WORD <= CDX_NODE_SIZE) return get_u64le(page + start);
    std::uint64_t word = 0;
    for (std::size_t at = start; at < CDX_NODE_SIZE; ++at) word |= std::uint64_t{page[at]} << (8 * (at - start));
    return word;
}

// A key of one or two words, rebuilt in registers from the words of the key
// before it: no byte of it is read back from memory.
template <std::size_t Words>
struct ShortKey {
    static_assert(Words == 1 || Words == 2);
    std::uint64_t low = 0, high = 0;  // bytes 0-7 and 8-15

    // `dup` + `stored` <= the key length <= 8 * Words; the stored bytes at
    // page offset `data`, which is past the entry table (24 or more), so
    // the bytes read from data - dup on lie in the page.
    void rebuild(std::size_t dup, std::size_t stored, const std::uint8_t* page, std::size_t data,
                 std::uint64_t fill_word) {
        const std::size_t end = dup + stored;
        low = word(low, 0, dup, end, page, data, fill_word);
        if constexpr (Words == 2) high = word(high, WORD, dup, end, page, data, fill_word);
    }
    void store(std::uint8_t* key) const {
        put_u64le(key, low);
        if constexpr (Words == 2) put_u64le(key + WORD, high);
    }

private:
    // The word of key bytes [first, first + 8): those before `dup` from
    // the key before, up to `end` from the page, then the fill.
    static std::uint64_t word(std::uint64_t before_word, std::size_t first, std::size_t dup, std::size_t end,
                              const std::uint8_t* page, std::size_t data, std::uint64_t fill_word) {
        const std::uint64_t before = low_bytes(dup > first ? dup - first : 0);
        const std::uint64_t through = low_bytes(end > first ? end - first : 0);
        const std::uint64_t stored = through & ~before;
        const std::uint64_t bytes = stored != 0 ? page_word_from(page, data - dup + first) : 0;
        return (before_word & before) | (bytes & stored) | (fill_word & ~through);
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
    const std::size_t words = (std::size_t{key_length_} + WORD - 1) / WORD;
    if (words == 1) return decode_entries<1>(node, fill);
    if (words == 2) return decode_entries<2>(node, fill);
    return decode_entries<0>(node, fill);
}

template <std::size_t Words>
std::optional<LeafKeys::Fault> LeafKeys::decode_entries(const CdxNode& node, std::uint8_t fill) {
    const LeafHead head = node.leaf_head();
    const std::uint32_t n = node.key_count();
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
    const std::uint32_t table = entry_table_end_;
    // The fields go through locals: a store through a byte pointer could
    // be any member's, and would have them all read again each entry.
    std::uint32_t* records = records_.data();
    std::uint8_t* duplicates = duplicates_.data();
    std::uint8_t* trailing = trailing_.data();
    std::uint8_t* key = keys_.data();
    std::uint32_t data = CDX_NODE_SIZE;  // the stored bytes of key i end here
    std::optional<Fault> fault;
    [[maybe_unused]] ShortKey<Words == 0 ? 1 : Words> short_key;
    std::uint32_t i = 0;
    for (; i < n; ++i, key += length) {
        const std::size_t at = node_offset::leaf_entries + std::size_t{i} * size;
        const std::uint64_t value = entry_value(page + at, CDX_NODE_SIZE - at, size, entry_mask);
        const auto record = static_cast<std::uint32_t>(value & record_mask);
        const auto dup = static_cast<std::uint32_t>((value >> duplicate_shift) & duplicate_mask);
        const auto trail = static_cast<std::uint32_t>((value >> trail_shift) & trail_mask);
        if (dup + trail > length) {
            fault = Fault{LeafFault::counts_too_long, i};
            break;
        }
        if (i == 0 && dup > 0) {
            fault = Fault{LeafFault::first_takes_bytes, 0};
            break;
        }
        const std::uint32_t stored = static_cast<std::uint32_t>(length) - dup - trail;
        if (stored > data - table) {
            fault = Fault{LeafFault::keys_overlap, i};
            break;
        }
        data -= stored;
        if constexpr (Words > 0) {
            short_key.rebuild(dup, stored, page, data, fill_word);
            short_key.store(key);
        } else {
            rebuild_key(key, length, dup, stored, page, data, fill_word);
        }
        records[i] = record;
        duplicates[i] = static_cast<std::uint8_t>(dup);
        trailing[i] = static_cast<std::uint8_t>(trail);
    }
    count_ = i;
    if (!fault) key_data_start_ = data;
    return fault;
}

}  // namespace keyrake::cdx
