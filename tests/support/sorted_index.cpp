#include "sorted_index.hpp"

#include <vector>

#include "index_format/page.hpp"

namespace keyrake::testing {
namespace {

struct Built {
    std::uint32_t page;
    std::uint64_t last_key;  // the largest key of its subtree
};

}  // namespace

Bytes build_sorted_index(HeaderFields header, const SortedKeys& keys, unsigned keys_per_page) {
    // Pages are numbered as they are made, so count them first.
    std::vector<std::uint64_t> level_sizes{(keys.count + keys_per_page - 1) / keys_per_page};
    while (level_sizes.back() > 1) {
        level_sizes.push_back((level_sizes.back() + keys_per_page) / (keys_per_page + 1));
    }
    std::uint64_t pages = 0;
    for (std::uint64_t n : level_sizes) pages += n;
    header.total_pages = static_cast<std::uint32_t>(pages + 1);
    header.root_page = static_cast<std::uint32_t>(pages);
    IndexBuilder b(header);
    b.resize((pages + 1) * PAGE_SIZE);

    std::uint32_t next_page = 1;
    std::vector<Built> below;
    for (std::uint64_t first = 0; first < keys.count; first += keys_per_page) {
        PageFields leaf;
        const std::uint64_t end = std::min(keys.count, first + keys_per_page);
        for (std::uint64_t i = first; i < end; ++i) leaf.entries.push_back({0, keys.record(i), keys.key(i)});
        b.page(next_page, leaf);
        below.push_back({next_page++, end - 1});
    }
    while (below.size() > 1) {
        // Spread the children evenly over the fewest pages that hold them.
        const std::size_t groups = (below.size() + keys_per_page) / (keys_per_page + 1);
        std::vector<Built> above;
        std::size_t at = 0;
        for (std::size_t g = 0; g < groups; ++g) {
            const std::size_t take = (below.size() - at) / (groups - g);
            PageFields inner;
            for (std::size_t c = at; c + 1 < at + take; ++c) {
                inner.entries.push_back({below[c].page, 0, keys.key(below[c].last_key)});
            }
            inner.right_page = below[at + take - 1].page;
            b.page(next_page, inner);
            above.push_back({next_page++, below[at + take - 1].last_key});
            at += take;
        }
        below = std::move(above);
    }
    return b.bytes();
}

}  // namespace keyrake::testing
