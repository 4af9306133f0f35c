// Writes a large sound SIx .nsx and its table for the benchmarks:
//   make_nsx_pair RECORDS INDEX TABLE
// The table holds CODE C(10), its values in another order than the records
// (as make_ntx_pair's); the index holds one tag, CODE, built bottom up:
// leaves filled as far as their keys go, each key coded raw after the bytes
// it shares with the key before, and one key between each two pages going
// up as a branch key of its own, so that a leaf's first key shares its bytes
// with the branch key just before it in key order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "table_writer.hpp"

namespace {

constexpr std::size_t PAGE = 1024;
constexpr std::size_t KEY_SIZE = 10;
constexpr std::size_t RECORD_WIDTH = 3;  // records up to 16,777,215
constexpr std::size_t LEAF_KEYS = 6;     // where a leaf's keys begin
constexpr std::size_t BRANCH_ENTRY = 8 + KEY_SIZE;
constexpr std::size_t BRANCH_ENTRIES = (PAGE - 8) / BRANCH_ENTRY;
constexpr std::uint32_t TAG_HEADER = 0x400;

struct Key {
    std::uint32_t record = 0;
    std::string key;
};

using keyrake::bench::put16;
using keyrake::bench::put32;

std::uint32_t new_page(std::vector<std::uint8_t>& file) {
    const std::size_t at = file.size();
    file.resize(at + PAGE, 0);
    return static_cast<std::uint32_t>(at);
}

std::size_t shared(const std::string& a, const std::string& b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

// A level of pages in key order, and the keys between each two.
struct Level {
    std::vector<std::uint32_t> pages;
    std::vector<Key> between;  // between[i] lies between pages[i] and pages[i + 1]
};

// The leaves: as many keys a page as fit, each coded after the key before
// in key order (none before the first leaf's first); the key after a full
// leaf goes up.
Level leaves(std::vector<std::uint8_t>& file, const std::vector<Key>& keys) {
    Level level;
    std::string before;
    std::size_t next = 0;
    while (next < keys.size()) {
        const std::uint32_t page = new_page(file);
        std::size_t at = LEAF_KEYS, count = 0;
        while (next < keys.size()) {
            const Key& k = keys[next];
            const std::size_t dup = shared(before, k.key);
            const std::size_t size = RECORD_WIDTH + 2 + (KEY_SIZE - dup);
            if (at + size > PAGE) break;
            for (std::size_t i = 0; i < RECORD_WIDTH; ++i) file[page + at + i] = static_cast<std::uint8_t>(k.record >> (8 * i));
            file[page + at + RECORD_WIDTH] = static_cast<std::uint8_t>(size);
            file[page + at + RECORD_WIDTH + 1] = static_cast<std::uint8_t>(dup);
            std::copy(k.key.begin() + static_cast<std::ptrdiff_t>(dup), k.key.end(),
                      file.begin() + static_cast<std::ptrdiff_t>(page + at + RECORD_WIDTH + 2));
            at += size;
            ++count;
            before = k.key;
            ++next;
        }
        file[page] = 0x02;
        file[page + 1] = RECORD_WIDTH;
        put16(file, page + 2, static_cast<std::uint32_t>(count));
        put16(file, page + 4, static_cast<std::uint32_t>(at));
        level.pages.push_back(page);
        // A key goes up only with a key after it for the next leaf.
        if (next + 1 < keys.size()) {
            level.between.push_back(keys[next]);
            before = keys[next++].key;
        }
    }
    return level;
}

// The branches over `below`: as few pages as hold them, their children
// spread evenly, each a lower child and the entries after it, and the key
// between each two pages going up.
Level branches(std::vector<std::uint8_t>& file, const Level& below) {
    Level level;
    const std::size_t n = below.pages.size();
    const std::size_t pages = (n + BRANCH_ENTRIES) / (BRANCH_ENTRIES + 1);
    std::size_t next = 0;  // the next page of `below`
    for (std::size_t p = 0; p < pages; ++p) {
        const std::size_t children = n / pages + (p < n % pages ? 1 : 0);
        const std::uint32_t page = new_page(file);
        put32(file, page + 4, below.pages[next++]);
        for (std::size_t i = 0; i + 1 < children; ++i) {
            const Key& k = below.between[next - 1];
            const std::size_t at = page + 8 + i * BRANCH_ENTRY;
            put32(file, at, below.pages[next++]);
            put32(file, at + 4, k.record);
            std::copy(k.key.begin(), k.key.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        }
        file[page + 1] = 4;
        put16(file, page + 2, static_cast<std::uint32_t>(children - 1));
        level.pages.push_back(page);
        if (next < n) level.between.push_back(below.between[next - 1]);
    }
    return level;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_nsx_pair RECORDS INDEX TABLE\n");
        return 2;
    }
    const std::uint32_t records = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const std::vector<std::string> codes = keyrake::bench::permuted_codes(records);
    std::vector<Key> keys(records);
    for (std::uint32_t r = 0; r < records; ++r) keys[r] = {r + 1, codes[r]};
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.key < b.key; });

    std::vector<std::uint8_t> file(2 * PAGE, 0);
    Level level = leaves(file, keys);
    while (level.pages.size() > 1) level = branches(file, level);
    const std::uint32_t root = level.pages.empty() ? new_page(file) : level.pages[0];
    file[root] |= 0x01;
    if (level.pages.empty()) file[root] = 0x03;
    file[0] = 'i';
    put16(file, 2, 1);
    put32(file, 6, 0xFFFFFFFF);
    put32(file, 10, static_cast<std::uint32_t>(file.size()));
    const std::string tag = "CODE";
    std::copy(tag.begin(), tag.end(), file.begin() + 14);
    put32(file, 14 + 12, TAG_HEADER);
    file[TAG_HEADER] = 'i';
    put32(file, TAG_HEADER + 2, root);
    put16(file, TAG_HEADER + 6, 0x0400);
    put16(file, TAG_HEADER + 8, KEY_SIZE);
    std::copy(tag.begin(), tag.end(), file.begin() + TAG_HEADER + 14);

    const keyrake::bench::Bytes table = keyrake::bench::one_field_table(
        {"CODE", 'C', KEY_SIZE}, records, [&](std::uint64_t r) { return codes[r]; });
    return keyrake::bench::write_file(argv[2], file) && keyrake::bench::write_file(argv[3], table) ? 0 : 1;
}
