// Writes a large sound dBASE IV .mdx and its table for the benchmarks:
//   make_mdx_pair RECORDS INDEX TABLE
// The table holds CODE C(10), its values in another order than the records;
// the .mdx has one tag, CODE, built bottom up with full blocks of 1024
// bytes: leaves of record and key, branches whose keys are each the last
// key of their child, with one child more than keys (the word after the
// last item), as TDbf lays them out.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "table_writer.hpp"

namespace {

constexpr std::size_t PAGE = 512;
constexpr std::size_t BLOCK = 1024;
constexpr std::size_t KEY_LENGTH = 10;
constexpr std::size_t ITEM = (KEY_LENGTH + 4 + 3) / 4 * 4;
constexpr std::size_t MAX_KEYS = (BLOCK - 12) / ITEM;
constexpr std::uint32_t TAG_PAGE = 4;

struct Item {
    std::uint32_t pointer = 0;  // the record in a leaf, the child's page in a branch
    std::string key;            // in a branch, the last key of the child
};

using keyrake::bench::put16;
using keyrake::bench::put32;
using keyrake::bench::put_text;

// Appends a block of `items` and `last_child` (0 in a leaf) to `file`;
// returns its first page.
std::uint32_t write_block(std::vector<std::uint8_t>& file, const Item* items, std::size_t count,
                          std::uint32_t last_child) {
    const std::size_t at = file.size();
    file.resize(at + BLOCK, 0);
    put32(file, at, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        put32(file, at + 8 + i * ITEM, items[i].pointer);
        put_text(file, at + 12 + i * ITEM, items[i].key);
    }
    put32(file, at + 8 + count * ITEM, last_child);
    return static_cast<std::uint32_t>(at / PAGE);
}

// Spreads `n` over the fewest groups of at most `most`, as evenly as may be.
std::vector<std::size_t> groups(std::size_t n, std::size_t most) {
    const std::size_t count = std::max<std::size_t>(1, (n + most - 1) / most);
    std::vector<std::size_t> sizes(count, n / count);
    for (std::size_t i = 0; i < n % count; ++i) ++sizes[i];
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_mdx_pair RECORDS INDEX TABLE\n");
        return 2;
    }
    const std::uint32_t records = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const std::vector<std::string> codes = keyrake::bench::permuted_codes(records);
    std::vector<Item> items(records);
    for (std::uint32_t r = 0; r < records; ++r) items[r] = {r + 1, codes[r]};
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });

    // Pages 0 to 3: the file header and the tag table; 4 and 5: the tag header.
    std::vector<std::uint8_t> file(6 * PAGE, 0);
    // Leaves, then each level of branches over the one below.
    std::vector<Item> level;
    std::size_t next = 0;
    for (const std::size_t size : groups(items.size(), MAX_KEYS)) {
        const std::uint32_t page = write_block(file, items.data() + next, size, 0);
        next += size;
        level.push_back({page, items[next - 1].key});
    }
    while (level.size() > 1) {
        std::vector<Item> up;
        next = 0;
        // A branch of k keys has k + 1 children.
        for (const std::size_t size : groups(level.size(), MAX_KEYS + 1)) {
            const std::uint32_t page = write_block(file, level.data() + next, size - 1, level[next + size - 1].pointer);
            next += size;
            up.push_back({page, level[next - 1].key});
        }
        level = std::move(up);
    }
    const std::uint32_t root = level[0].pointer;

    file[0] = 2;
    put_text(file, 4, "CODES");
    put16(file, 20, 2);
    put16(file, 22, BLOCK);
    file[24] = 1;
    file[25] = 48;
    file[26] = 32;
    put16(file, 28, 1);
    put32(file, 32, static_cast<std::uint32_t>(file.size() / PAGE));
    put32(file, 544, TAG_PAGE);
    put_text(file, 548, "CODE");
    file[559] = 0x10;
    file[563] = 2;
    file[564] = 'C';
    const std::size_t tag = TAG_PAGE * PAGE;
    put32(file, tag, root);
    put32(file, tag + 4, 2);
    file[tag + 8] = 0x10;
    file[tag + 9] = 'C';
    put16(file, tag + 12, KEY_LENGTH);
    put16(file, tag + 14, MAX_KEYS);
    put16(file, tag + 18, ITEM);
    put_text(file, tag + 24, "CODE");

    const keyrake::bench::Bytes table = keyrake::bench::one_field_table(
        {"CODE", 'C', KEY_LENGTH}, records, [&](std::uint64_t r) { return codes[r]; });
    return keyrake::bench::write_file(argv[2], file) && keyrake::bench::write_file(argv[3], table) ? 0 : 1;
}
