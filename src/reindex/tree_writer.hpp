// Lays out an index as dBASE III's INDEX ON does, from its keys in order,
// in one pass: leaves packed full; above them interior pages packed full
// too (their entries, then the pointer after the last one), each entry
// naming a page and holding the last key under it, with record 0; pages
// numbered in the order they are completed, so the root is the last; the
// header page written last of all. Bytes no field holds are zero, but for
// the key's type letter ('C' or 'N') at byte 9, as dBASE IV and 5 write it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "index_format/page.hpp"
#include "reindex/key_shape.hpp"

namespace keyrake::reindex {

using Page = std::array<std::uint8_t, PAGE_SIZE>;

// Where completed pages go; each page number once, the header (0) last.
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual bool write_page(std::uint32_t number, const Page& page) = 0;
};

// What the header holds besides the tree's place: the expression's bytes
// as stored (up to the zero byte that ends them), and the unique byte.
struct HeaderText {
    std::span<const std::uint8_t> expression;
    std::uint8_t unique = 0;
};

// Most bytes of expression the header holds with its ending zero.
inline constexpr std::size_t MOST_EXPRESSION_BYTES = PAGE_SIZE - 24 - 1;

Page header_page(const KeyShape& shape, const HeaderText& text, std::uint32_t root,
                 std::uint32_t total_pages);

class TreeWriter {
public:
    TreeWriter(const KeyShape& shape, PageSink& sink);

    // The next key in order (key_length bytes as the page stores them) and
    // its record. False when the sink failed, or the file would need more
    // pages than a page number can name.
    bool add(std::span<const std::uint8_t> key, std::uint32_t record);
    // Completes the pages still open, then the header. False as for add().
    bool finish(const HeaderText& text);

    std::uint64_t keys() const { return keys_; }
    std::uint32_t root() const { return root_; }
    std::uint32_t total_pages() const { return next_page_; }  // the header page included

private:
    struct Level {
        Page page{};
        std::uint16_t count = 0;
        bool completed_any = false;  // a page of this level has been written
    };
    bool complete(std::size_t level, std::span<const std::uint8_t> last_key);
    bool push(std::size_t level, std::uint32_t child, std::span<const std::uint8_t> key);
    void put_entry(Level& level, std::uint32_t left, std::uint32_t record, std::span<const std::uint8_t> key);

    KeyShape shape_;
    PageSink& sink_;
    std::vector<Level> levels_;  // 0: the leaf being filled
    std::vector<std::uint8_t> last_key_;
    std::uint32_t next_page_ = 1;
    std::uint32_t root_ = 0;
    std::uint64_t keys_ = 0;
};

// The whole file for keys already in order, in memory: for tests and the
// fuzzer. `keys` holds key_length bytes a key.
struct SortedEntry {
    std::vector<std::uint8_t> key;
    std::uint32_t record;
};
std::vector<std::uint8_t> index_bytes(const KeyShape& shape, const HeaderText& text,
                                      std::span<const SortedEntry> entries);

}  // namespace keyrake::reindex
