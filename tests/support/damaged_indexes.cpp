#include "damaged_indexes.hpp"

#include <algorithm>
#include <random>

#include "examples.hpp"
#include "random_tree.hpp"
#include "sorted_index.hpp"
#include "index_format/page.hpp"

namespace keyrake::testing {

Bytes page_of(const PageOfKeys& page) {
    const auto [key_type, stride, count] = page;
    IndexBuilder b({.key_type = key_type, .key_record_size = stride});
    b.resize(1024).poke_u32(PAGE_SIZE, count);
    for (std::uint64_t i = 0; i < std::min<std::uint32_t>(count, 200); ++i) {
        const std::uint64_t at = 516 + i * stride;
        if (at + 8 > 1024) break;
        b.poke_u32(at, 0).poke_u32(at + 4, 1);
        if (at + 16 <= 1024) b.poke(at + 8, key_type ? number_key(2) : Bytes{'K', 0});
    }
    return b.resize(1024).bytes();
}

Bytes full_page_of_short_keys(bool zero_in_last_window) {
    Bytes b = page_of({.key_type = 0, .stride = 12, .count = 42});
    if (!zero_in_last_window) {
        const std::size_t last_key = PAGE_SIZE + 4 + 41 * 12 + 8;
        for (std::size_t i = 0; i < 4; ++i) b[last_key + i] = 'K';
        for (std::size_t i = 0; i < 4; ++i) b[last_key + 4 + i] = 'A';  // the right page
    }
    return b;
}

Bytes repeated_line_feed_entry() {
    return IndexBuilder({.key_length = 10, .key_type = 0, .key_record_size = 0})
        .page(1, {.entries = {{0, 0, Bytes(10, '\n')}}, .key_count = 123})
        .bytes();
}

Bytes line_feed_tree() {
    const SortedKeys keys{.count = 1500,
                          .key = [](std::uint64_t) { return Bytes(10, '\n'); },
                          .record = [](std::uint64_t i) { return static_cast<std::uint32_t>(i + 1); }};
    return build_sorted_index({.key_length = 10, .key_type = 0, .key_record_size = 20}, keys, 25);
}

Bytes chain(std::uint32_t pages) {
    IndexBuilder b({.total_pages = pages + 1});
    for (std::uint32_t p = 1; p <= pages; ++p) b.page(p, {.right_page = p < pages ? p + 1 : 0});
    return b.bytes();
}

Bytes doubling(std::uint32_t levels) {
    IndexBuilder b({.total_pages = levels + 2});
    for (std::uint32_t p = 1; p <= levels; ++p) {
        b.page(p, {.entries = {{p + 1, 0, number_key(1)}}, .right_page = p + 1});
    }
    b.page(levels + 1, {});
    return b.bytes();
}

std::vector<NamedIndex> index_gallery() {
    std::vector<NamedIndex> gallery = {
        {"orders", example_orders_index()},
        {"names", example_names_index()},
        {"count-127", page_of({.key_type = 0, .stride = 4, .count = 127})},
        {"stride-0-count-huge", page_of({.key_type = 0, .stride = 0, .count = 0x7fffffff})},
        {"stride-0-count-3", page_of({.key_type = 0, .stride = 0, .count = 3})},
        {"char-window-past-end", page_of({.key_type = 0, .stride = 20, .count = 30})},
        {"full-page-stride-12", full_page_of_short_keys(true)},
        {"full-page-stride-12-no-zero", full_page_of_short_keys(false)},
        {"numeric-key-past-end", page_of({.key_type = 1, .stride = 16, .count = 32})},
        {"right-pointer-past-end", page_of({.key_type = 1, .stride = 127, .count = 4})},
        {"count-negative", page_of({.key_type = 1, .stride = 16, .count = 0xffffffff})},
        {"self-loop", IndexBuilder({}).page(1, {.right_page = 1}).bytes()},
        {"deep-chain", chain(70)},
        {"doubling", doubling(20)},
        {"root-zero", IndexBuilder({.root_page = 0, .total_pages = 0}).bytes()},
        {"root-past-end", IndexBuilder({.root_page = 0xffffffff}).page(1, {}).bytes()},
        {"partial-last-page", IndexBuilder({.total_pages = 3}).page(1, {.right_page = 2})
                                  .page(2, {}).resize(1535).bytes()},
        {"nan-and-infinity-keys",
         IndexBuilder({}).page(1, {.entries = {{0, 1, bits_key(0xfff8000000000000u)},
                                               {0, 2, bits_key(0x7ff0000000000001u)},
                                               {0, 3, bits_key(0xfff0000000000000u)},
                                               {0, 4, bits_key(1)}}})
             .bytes()},
    };
    std::mt19937_64 random(4);
    const TreeShape shapes[] = {{.numeric = true, .levels = 3, .max_keys_per_page = 3},
                                {.key_length = 6, .levels = 2, .max_keys_per_page = 5},
                                {.key_length = 30, .levels = 3, .max_keys_per_page = 2}};
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        gallery.push_back({"random-tree-" + std::to_string(i), build_random_tree(shapes[i], random).bytes});
    }
    return gallery;
}

}  // namespace keyrake::testing
