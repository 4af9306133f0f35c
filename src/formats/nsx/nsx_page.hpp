// A node page of an .nsx tag, 1024 bytes:
//
//   0    u8 flags: bit 1 a leaf, bit 0 the root
//   1    u8 record-number width
//   2    u16 key count n
//
// A branch page then holds
//   4    u32 the child whose keys lie below key 0
//   8    n entries of u32 child (keys above this one), u32 record, the full key
// and a leaf page
//   4    u16 the offset of its free area: the keys end exactly there
//   6    n keys, each: the record (width bytes), a size byte S counting
//        itself, the record and the rest; S = width + 1 is a whole copy of
//        the key before; else a byte D of bytes shared with the key before,
//        then S - width - 2 bytes: the raw tail of the key when D and they
//        make the key's size, else run-length coded (FF n c: n copies of c,
//        FF 01: the byte FF), the rest of the key the key type's fill byte.
//
// The key before a leaf's first key is the branch key just before the leaf
// in key order; the first leaf of a tag has none. Every read is checked
// against the page's end, and a leaf's keys against its free area.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "formats/nsx/nsx_header.hpp"
#include "index_format/byte_order.hpp"
#include "index_format/short_key.hpp"
#include "report_output/inline_hints.hpp"

namespace keyrake::nsx {

inline constexpr std::uint8_t PAGE_LEAF = 0x02;
inline constexpr std::uint8_t PAGE_ROOT = 0x01;
inline constexpr std::size_t BRANCH_ENTRIES = 8;
inline constexpr std::size_t LEAF_KEYS = 6;
// The most keys a leaf can hold: each at least a one-byte record and S.
inline constexpr std::uint32_t MOST_LEAF_KEYS = (NSX_PAGE_SIZE - LEAF_KEYS) / 2;
// The most children a branch names: the lower child and an entry's each,
// entries of the shortest key (one byte).
inline constexpr std::uint32_t MOST_CHILDREN = (NSX_PAGE_SIZE - BRANCH_ENTRIES) / 9 + 1;

struct BranchEntry {
    std::uint32_t child;
    std::uint32_t record;
    std::span<const std::uint8_t> key;
};

// How a leaf key is stored.
enum class Coding { duplicate, raw, rle };
std::string_view coding_name(Coding coding);

// Why a leaf's keys do not decode.
enum class LeafFault {
    record_width,     // the page's record width is not 1 to 4 bytes
    past_free_area,   // a key reaches past the free area
    size_too_small,   // S is below the record width plus one
    dup_past_key,     // D is more than the key before holds
    rle_truncated,    // a run-length code runs off the key's bytes
    rle_zero,         // a run of no bytes
    rle_too_long,     // the decoded key is longer than the key size
};
std::string_view leaf_fault_text(LeafFault fault);

class NsxPage {
public:
    explicit NsxPage(NsxPageBytes bytes) : bytes_(bytes) {}

    std::uint8_t flags() const { return bytes_[0]; }
    bool leaf() const { return (flags() & PAGE_LEAF) != 0; }
    bool root() const { return (flags() & PAGE_ROOT) != 0; }
    std::uint8_t record_width() const { return bytes_[1]; }
    std::uint16_t key_count() const { return get_u16le(bytes_.data() + 2); }
    NsxPageBytes bytes() const { return bytes_; }

    // Branch pages.
    std::uint32_t lower_child() const { return get_u32le(bytes_.data() + 4); }
    // Entry i, or nothing when any of it lies outside the page.
    std::optional<BranchEntry> branch_entry(std::uint32_t i, std::uint16_t key_size) const {
        const std::uint64_t at = BRANCH_ENTRIES + std::uint64_t{i} * (8 + key_size);
        if (at + 8 + key_size > NSX_PAGE_SIZE) return std::nullopt;
        const std::uint8_t* p = bytes_.data() + at;
        return BranchEntry{get_u32le(p), get_u32le(p + 4), bytes_.subspan(static_cast<std::size_t>(at) + 8, key_size)};
    }
    // Child j in key order: the lower child, then entry j - 1's.
    std::optional<std::uint32_t> child(std::uint32_t j, std::uint16_t key_size) const {
        if (j == 0) return lower_child();
        const auto e = branch_entry(j - 1, key_size);
        if (!e) return std::nullopt;
        return e->child;
    }

    // Leaf pages.
    std::uint16_t free_area() const { return get_u16le(bytes_.data() + 4); }

private:
    NsxPageBytes bytes_;
};

// One leaf key as it is decoded.
struct LeafKey {
    std::uint32_t record;
    std::uint8_t size;  // S
    std::uint16_t dup;  // D: bytes taken from the key before (the key size for a whole copy)
    Coding coding;
    std::uint16_t at;   // its offset in the page
};

// How far a loop over a leaf's keys got: the keys it told, and why the next
// did not decode (nothing when every key asked for did).
struct LeafKeysTold {
    std::uint32_t told;
    std::optional<LeafFault> fault;
};

// Reads a leaf's keys in order, each rebuilt in `key` (key size bytes) from
// the one before: the caller hands in the key before the leaf (empty for
// the first leaf of a tag) and reads them one by one. The page's record
// width and the end of its keys are read once, for every key.
class LeafReader {
public:
    // `key` holds the key before the leaf, `previous` bytes of it (0 or the key size).
    LeafReader(const NsxPage& page, std::span<std::uint8_t> key, std::size_t previous, std::uint8_t fill)
        : bytes_(page.bytes()),
          key_(key),
          previous_(previous),
          fill_(fill),
          width_(page.record_width()),
          end_(std::min<std::uint32_t>(page.free_area(), NSX_PAGE_SIZE)) {}

    // The next key, rebuilt into the key buffer, or why it does not decode.
    struct Next {
        std::optional<LeafKey> key;
        std::optional<LeafFault> fault;
    };
    Next next();
    // Up to `count` keys, each rebuilt in `key` (a ShortKey of the key size
    // or more, holding the key before) and handed to
    // tell(record, dup, coding, key); stops at the first that does not
    // decode. The keys most leaves hold (a whole copy of the key before, or
    // a raw tail, the record's four bytes inside the page) are decoded here
    // with the reader's fields in registers; any other goes through next().
    // Bytes of `key` past the key size are `past`.
    template <typename Key, typename Tell>
    LeafKeysTold read_keys(std::uint32_t count, Key& key, std::uint8_t past, Tell&& tell);
    // Where the next key would begin.
    std::uint32_t offset() const { return at_; }

private:
    Next fault(LeafFault f) const { return Next{std::nullopt, f}; }
    // read_keys for pages of records `Width` bytes wide; 0 for a width no
    // key decodes with, every key then left to next().
    template <std::uint32_t Width, typename Key, typename Tell>
    LeafKeysTold read_keys_of_width(std::uint32_t count, Key& key, std::uint8_t past, Tell& tell);
    // next() for read_keys, which keeps the key in `key`: the key before is
    // handed to the key buffer first, and the key read taken back.
    template <typename Key>
    KEYRAKE_OUT_OF_LINE Next next_held(Key& key, std::uint8_t past) {
        std::array<std::uint8_t, SHORT_KEY_MOST> held;
        key.store(held.data());
        std::copy_n(held.begin(), std::min(key_.size(), held.size()), key_.begin());
        const Next read = next();
        if (read.key) key.load(key_.data(), key_.size(), past);
        return read;
    }

    // The record of `width_` bytes at `at`, which the caller has seen lie
    // below the end of the keys.
    std::uint32_t record_at(std::uint32_t at) const;
    // The run-length coded bytes [first, stop) into the key from `out`,
    // the rest of it the fill byte; nothing when they do not decode.
    std::optional<LeafFault> expand_runs(std::uint32_t first, std::uint32_t stop, std::size_t out);

    NsxPageBytes bytes_;
    std::span<std::uint8_t> key_;
    std::size_t previous_;  // bytes of the key buffer that hold the key before
    std::uint8_t fill_;
    std::uint32_t width_;   // of each record: 1 to 4 bytes, else no key decodes
    std::uint32_t end_;     // where the keys end: the free area, or the page's end
    std::uint32_t at_ = LEAF_KEYS;
};

template <typename Key, typename Tell>
LeafKeysTold LeafReader::read_keys(std::uint32_t count, Key& key, std::uint8_t past, Tell&& tell) {
    switch (width_) {
        case 1: return read_keys_of_width<1>(count, key, past, tell);
        case 2: return read_keys_of_width<2>(count, key, past, tell);
        case 3: return read_keys_of_width<3>(count, key, past, tell);
        case 4: return read_keys_of_width<4>(count, key, past, tell);
        default: return read_keys_of_width<0>(count, key, past, tell);
    }
}

template <std::uint32_t Width, typename Key, typename Tell>
LeafKeysTold LeafReader::read_keys_of_width(std::uint32_t count, Key& key, std::uint8_t past, Tell& tell) {
    // A key is taken here when its record, its size and shared bytes and
    // the 16 bytes of the page from the first shared byte's place on all
    // lie inside the page: when it starts at this offset or before, and
    // shares no more bytes than lie before its stored ones.
    constexpr std::uint32_t FAST_LAST = NSX_PAGE_SIZE - Width - 2 - 16;
    const std::uint8_t* page = bytes_.data();
    const std::uint32_t end = end_;
    const auto key_size = static_cast<std::uint32_t>(key_.size());
    const std::uint64_t past_word = std::uint64_t{past} * 0x0101010101010101u;
    constexpr std::uint32_t RECORD_MASK = Width >= 4 ? ~std::uint32_t{0} : (std::uint32_t{1} << (8 * Width)) - 1;
    // A raw key's shared and stored bytes make the key size.
    const std::uint32_t raw_size_and_dup = key_size + Width + 2;
    std::uint32_t at = at_;
    // Once the key before is whole, each shared count that next() would
    // test against it is bounded by the key size, as the raw test below
    // bounds it: until then no key is taken here (every key starts past
    // offset 0).
    bool whole = previous_ >= key_size;
    std::uint32_t fast_last = Width > 0 && whole ? FAST_LAST : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t record = 0, dup = 0;
        Coding coding = Coding::raw;
        bool plain = false;
        if (at <= fast_last) {
            const std::uint32_t size = page[at + Width];
            if (at + size <= end) {
                record = get_u32le(page + at) & RECORD_MASK;
                if (size == Width + 1) {
                    dup = key_size;
                    coding = Coding::duplicate;
                    plain = true;
                } else if (size > Width + 1) {
                    dup = page[at + Width + 1];
                    if (dup + size == raw_size_and_dup && dup <= at + Width + 2) {
                        key.rebuild_inside(dup, size - Width - 2, page, at + Width + 2, past_word);
                        plain = true;
                    }
                }
                if (plain) at += size;
            }
        }
        if (!plain) {
            at_ = at;
            previous_ = whole ? key_size : 0;
            const Next read = next_held(key, past);
            if (!read.key) return {i, read.fault};
            at = at_;
            whole = true;
            fast_last = Width > 0 ? FAST_LAST : 0;
            record = read.key->record;
            dup = read.key->dup;
            coding = read.key->coding;
        }
        tell(record, dup, coding, key);
    }
    at_ = at;
    previous_ = whole ? key_size : 0;
    return {count, std::nullopt};
}

}  // namespace keyrake::nsx
