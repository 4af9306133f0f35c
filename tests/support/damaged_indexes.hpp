// Small damaged indexes, one for each kind of damage the walk reports, and
// a few sound ones: shared by the damage tests and the fuzzer's seeds.
#pragma once

#include <string>
#include <vector>

#include "index_builder.hpp"

namespace keyrake::testing {

// One page (page 1) of `count` entries, each (left 0, record 1, key) at
// `stride`: a character key "K" or the numeric key 2.0. Entries are written
// as far as the page goes; the count says what it says.
struct PageOfKeys {
    std::uint16_t key_type = 0;  // 0: character keys; any other: numeric
    std::uint32_t stride = 20;   // the header's record size
    std::uint32_t count = 1;     // the key count written at byte 0
};
Bytes page_of(const PageOfKeys& page);

// 42 keys of four bytes at stride 12, as dBASE fills a page: the last key's
// 10-byte window runs two bytes past the page unless a zero byte ends it.
Bytes full_page_of_short_keys(bool zero_in_last_window);

// One page at record size 0 whose count lists its one entry 123 times, the
// entry's key window ten line feeds: each entry's text doubles on its way
// out, so the report grows faster than a block per print.
Bytes repeated_line_feed_entry();

// A sound tree of 1,500 keys of ten line feeds, 25 keys a page.
Bytes line_feed_tree();

// Pages 1 to `pages`, each page's right pointer naming the next.
Bytes chain(std::uint32_t pages);

// Page p names page p + 1 from both of its pointers, `levels` deep.
Bytes doubling(std::uint32_t levels);

struct NamedIndex {
    std::string name;
    Bytes bytes;
};

// Every fixture above with its telling parameters, and the sound examples.
std::vector<NamedIndex> index_gallery();

}  // namespace keyrake::testing
