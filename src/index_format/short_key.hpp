// A key of up to 16 bytes kept in one or two 64-bit words from one entry
// of a compressed leaf to the next: each key is the key before up to its
// shared bytes, then bytes stored in the page, then the fill, and is
// rebuilt from the page's words with masks, never byte by byte. No byte of
// it is read back from memory, so a leaf of short keys decodes with no
// store of one key waiting on the load of the next. The leaves of .cdx and
// .nsx pages store their keys so.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "index_format/byte_order.hpp"

namespace keyrake {

namespace key_words {

inline constexpr std::size_t WORD = 8;

inline void put_u64le(std::uint8_t* p, std::uint64_t v) {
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

// The eight bytes of a page of `page_size` bytes from `start` on, those
// past its end as zeros.
inline std::uint64_t page_word_from(const std::uint8_t* page, std::size_t page_size, std::size_t start) {
    if (start + WORD <= page_size) return get_u64le(page + start);
    std::uint64_t word = 0;
    for (std::size_t at = start; at < page_size; ++at) word |= std::uint64_t{page[at]} << (8 * (at - start));
    return word;
}

}  // namespace key_words

// The longest key a ShortKey holds.
inline constexpr std::size_t SHORT_KEY_MOST = 2 * key_words::WORD;

// A key of one or two words (up to 16 bytes) in pages of `PageSize` bytes.
// Bytes past the key length hold the fill.
template <std::size_t Words, std::size_t PageSize>
struct ShortKey {
    static_assert(Words == 1 || Words == 2);
    static constexpr std::size_t WORDS = Words;
    std::uint64_t low = 0, high = 0;  // bytes 0-7 and 8-15

    // `dup` + `stored` <= the key length <= 8 * Words; the stored bytes at
    // page offset `data`, which is `dup` or more, so that the key's window
    // of the page, from data - dup on, starts in it.
    void rebuild(std::size_t dup, std::size_t stored, const std::uint8_t* page, std::size_t data,
                 std::uint64_t fill_word) {
        using key_words::page_word_from;
        const std::size_t start = data - dup;  // the page byte key byte 0 would be
        std::uint64_t bytes_low, bytes_high = 0;
        if (start + WINDOW <= PageSize) {
            bytes_low = get_u64le(page + start);
            if constexpr (Words == 2) bytes_high = get_u64le(page + start + key_words::WORD);
        } else {  // the window runs past the page's end: the bytes in it, zeros after
            bytes_low = page_word_from(page, PageSize, start);
            if constexpr (Words == 2) bytes_high = page_word_from(page, PageSize, start + key_words::WORD);
        }
        combine(dup, stored, bytes_low, bytes_high, fill_word);
    }
    // As rebuild, for a caller that has seen the whole window, 8 * Words
    // bytes from data - dup on, lie inside the page.
    void rebuild_inside(std::size_t dup, std::size_t stored, const std::uint8_t* page, std::size_t data,
                        std::uint64_t fill_word) {
        const std::uint8_t* window = page + (data - dup);
        std::uint64_t bytes_high = 0;
        if constexpr (Words == 2) bytes_high = get_u64le(window + key_words::WORD);
        combine(dup, stored, get_u64le(window), bytes_high, fill_word);
    }
    // Writes the key's words at `key`: 8 * Words bytes.
    void store(std::uint8_t* key) const {
        key_words::put_u64le(key, low);
        if constexpr (Words == 2) key_words::put_u64le(key + key_words::WORD, high);
    }
    // The first `length` (at most 8 * Words) bytes at `key` as the key,
    // the bytes past them `past`.
    void load(const std::uint8_t* key, std::size_t length, std::uint8_t past) {
        std::array<std::uint8_t, WINDOW> bytes;
        bytes.fill(past);
        std::memcpy(bytes.data(), key, length < WINDOW ? length : WINDOW);
        low = get_u64le(bytes.data());
        if constexpr (Words == 2) high = get_u64le(bytes.data() + key_words::WORD);
    }

private:
    static constexpr std::size_t WINDOW = Words * key_words::WORD;

    // The key before up to `dup`, the window's bytes up to dup + stored,
    // the fill after them.
    void combine(std::size_t dup, std::size_t stored, std::uint64_t bytes_low, std::uint64_t bytes_high,
                 std::uint64_t fill_word) {
        const Masks& before = MASKS[dup];
        const Masks& through = MASKS[dup + stored];
        low = (low & before.low) | (bytes_low & through.low & ~before.low) | (fill_word & ~through.low);
        if constexpr (Words == 2) {
            high = (high & before.high) | (bytes_high & through.high & ~before.high) | (fill_word & ~through.high);
        }
    }
    // The low n bytes of the key's words, n from 0 to 8 * Words: looked up,
    // not worked out with a branch for each word.
    struct Masks {
        std::uint64_t low, high;
    };
    static constexpr std::array<Masks, WINDOW + 1> MASKS = [] {
        std::array<Masks, WINDOW + 1> m{};
        for (std::size_t n = 0; n <= WINDOW; ++n) {
            m[n].low = key_words::low_bytes(n);
            m[n].high = n > key_words::WORD ? key_words::low_bytes(n - key_words::WORD) : 0;
        }
        return m;
    }();
};

}  // namespace keyrake
