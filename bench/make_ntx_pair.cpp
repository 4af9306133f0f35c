// Writes a large sound Clipper .ntx and its table for the benchmarks:
//   make_ntx_pair RECORDS INDEX TABLE
// The table holds CODE C(10), its values in another order than the records;
// the index over CODE is built bottom up with full pages, each branch item
// a real key between the subtrees beside it, as Clipper lays them out.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "table_writer.hpp"

namespace {

constexpr std::size_t PAGE = 1024;
constexpr std::size_t KEY_LENGTH = 10;
constexpr std::size_t ITEM = KEY_LENGTH + 8;
constexpr std::size_t MAX_ITEMS = (1022 / (ITEM + 2) - 1) & ~std::size_t{1};
constexpr std::size_t SLOTS = MAX_ITEMS + 1;

struct Item {
    std::uint32_t child = 0;
    std::uint32_t record = 0;
    std::string key;
};

using keyrake::bench::put16;
using keyrake::bench::put32;

// Appends one page of `items` and `right` (the right-most child) to `file`;
// returns its offset.
std::uint32_t write_page(std::vector<std::uint8_t>& file, const std::vector<Item>& items, std::uint32_t right) {
    const std::size_t at = file.size();
    file.resize(at + PAGE, 0);
    put16(file, at, static_cast<std::uint32_t>(items.size()));
    for (std::size_t i = 0; i < SLOTS; ++i) {
        const std::size_t slot = 2 + 2 * SLOTS + i * ITEM;
        put16(file, at + 2 + 2 * i, static_cast<std::uint32_t>(slot));
        if (i < items.size()) {
            put32(file, at + slot, items[i].child);
            put32(file, at + slot + 4, items[i].record);
            std::copy(items[i].key.begin(), items[i].key.end(), file.begin() + static_cast<std::ptrdiff_t>(at + slot + 8));
        } else if (i == items.size()) {
            put32(file, at + slot, right);
        }
    }
    return static_cast<std::uint32_t>(at);
}

// One level: `items` in key order, each with the child page before it, and
// `last_child` after them all. Splits them into pages with one item between
// each two going up; returns the items of the level above (with their
// child pages) and its last child.
std::vector<Item> build_level(std::vector<std::uint8_t>& file, const std::vector<Item>& items,
                              std::uint32_t last_child, std::uint32_t& above_last) {
    const std::size_t n = items.size();
    const std::size_t pages = std::max<std::size_t>(1, (n + 1 + MAX_ITEMS) / (MAX_ITEMS + 1));
    const std::size_t kept = n - (pages - 1);
    std::vector<Item> up;
    std::size_t next = 0;
    for (std::size_t p = 0; p < pages; ++p) {
        const std::size_t count = kept / pages + (p < kept % pages ? 1 : 0);
        std::vector<Item> page(items.begin() + static_cast<std::ptrdiff_t>(next),
                               items.begin() + static_cast<std::ptrdiff_t>(next + count));
        next += count;
        const bool last = p + 1 == pages;
        const std::uint32_t right = last ? last_child : items[next].child;
        const std::uint32_t offset = write_page(file, page, right);
        if (!last) {
            Item separator = items[next++];
            separator.child = offset;
            up.push_back(separator);
        } else {
            above_last = offset;
        }
    }
    return up;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_ntx_pair RECORDS INDEX TABLE\n");
        return 2;
    }
    const std::uint32_t records = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const std::vector<std::string> codes = keyrake::bench::permuted_codes(records);
    std::vector<Item> items(records);
    for (std::uint32_t r = 0; r < records; ++r) items[r] = {0, r + 1, codes[r]};
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });

    std::vector<std::uint8_t> file(PAGE, 0);
    std::uint32_t last = 0;
    std::vector<Item> level = build_level(file, items, 0, last);
    while (!level.empty()) level = build_level(file, level, last, last);
    put16(file, 0, 6);
    put16(file, 2, 1);
    put32(file, 4, last);
    put16(file, 12, ITEM);
    put16(file, 14, KEY_LENGTH);
    put16(file, 18, MAX_ITEMS);
    put16(file, 20, MAX_ITEMS / 2);
    const std::string expression = "CODE";
    std::copy(expression.begin(), expression.end(), file.begin() + 22);

    const keyrake::bench::Bytes table = keyrake::bench::one_field_table(
        {"CODE", 'C', KEY_LENGTH}, records, [&](std::uint64_t r) { return codes[r]; });
    return keyrake::bench::write_file(argv[2], file) && keyrake::bench::write_file(argv[3], table) ? 0 : 1;
}
