#include "sorted_index.hpp"

#include <vector>

#include "index_format/page.hpp"

namespace keyrake::testing {
namespace {

struct Built {
    std::uint32_t page;
    std::uint64_t last_key;  // the largest key of its subtree
};

// Ten-character keys in ascending order: a base-36 counter.
Bytes counter_key(std::uint64_t i) {
    static const char DIGITS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    Bytes key(10, '0');
    for (int at = 9; at >= 0 && i > 0; --at, i /= 36) {
        key[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(DIGITS[i % 36]);
    }
    return key;
}

// Amounts with two decimals, ascending.
Bytes amount_key(std::uint64_t i) {
    const double cents = static_cast<double>(i) * 7.0 + static_cast<double>((i * 2654435761u) % 7);
    return number_key(cents / 100.0);
}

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

Bytes large_index(LargeKeys kind, std::uint64_t mebibytes) {
    const bool numeric = kind == LargeKeys::numeric;
    // About one inner page per 26 or 32 leaves.
    const unsigned per_page = numeric ? 31 : 25;
    const std::uint64_t leaves = ((mebibytes << 20) / PAGE_SIZE) * per_page / (per_page + 1);
    const SortedKeys keys{
        leaves * per_page, numeric ? amount_key : counter_key,
        [](std::uint64_t i) { return static_cast<std::uint32_t>((i * 40503u) % 1000003u + 1); }};
    const HeaderFields header{
        .key_length = static_cast<std::uint16_t>(numeric ? 8 : 10),
        .max_keys = static_cast<std::uint16_t>(per_page),
        .key_type = static_cast<std::uint16_t>(numeric ? 1 : 0),
        .key_record_size = numeric ? 16u : 20u,
        .key_expression = numeric ? "AMOUNT " : "CODE "};
    return build_sorted_index(header, keys, per_page);
}

}  // namespace keyrake::testing
