// keyrake's .ntx dump as the tool makes it (a page with all of its items
// inside it printed in one loop) against the same dump told item by item:
// the same bytes in writes of the same sizes, the same status and the same
// count of report, to a file or pipe and to a terminal, and when a write
// fails whole or after taking part of its bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fast_path_checks.hpp"
#include "support/ntx_builder.hpp"
#include "support/ntx_paths.hpp"

namespace keyrake::testing {
namespace {

std::string key_of(unsigned i) {
    std::string key = "K" + std::to_string(100000 + i * 7);
    return key;
}

// A root over `leaves` full leaves of `per_leaf` items, keys rising.
Bytes full_tree(NtxHeaderFields header, unsigned leaves, unsigned per_leaf,
                std::string (*key)(unsigned) = key_of) {
    NtxBuilder b(header);
    NtxPageFields root;
    unsigned k = 0;
    for (unsigned leaf = 0; leaf < leaves; ++leaf) {
        NtxPageFields page;
        for (unsigned i = 0; i < per_leaf; ++i, ++k) page.items.push_back({0, 0x10000 + k * 0x111, key(k)});
        const std::uint32_t at = 0x800 + 0x400 * leaf;
        b.page(at, std::move(page));
        if (leaf + 1 < leaves) {
            root.items.push_back({at, k, key(k++)});
        } else {
            root.right_child = at;
        }
    }
    b.page(0x400, root);
    return b.bytes();
}

std::string numbers(unsigned i) {
    // STR(i - 40, 8, 2) as an .ntx keeps it: blanks as '0', negatives folded.
    const int value = static_cast<int>(i) - 40;
    char text[16];
    std::snprintf(text, sizeof text, "%05d.%02d", value < 0 ? -value : value, (i * 13) % 100);
    std::string key(text);
    if (value < 0) {
        for (char& c : key) {
            if (c != '.') c = static_cast<char>(0x2C - (c - '0'));
        }
    }
    return key;
}

std::string odd_bytes(unsigned i) {
    // Line feeds and zero bytes in every place of the key in turn.
    std::string key = "ABCDEFGHIJKL";
    key[i % 12] = (i / 12) % 2 ? '\n' : '\0';
    if (i % 5 == 0) key[(i + 3) % 12] = '\n';
    return key;
}

std::string long_keys(unsigned i) {
    // 300 bytes, of which 256 are shown: digits only (no number line past
    // 256), then line feeds past the shown part and inside it.
    std::string key(300, static_cast<char>('0' + i % 10));
    if (i % 3 == 1) key[280] = '\n';
    if (i % 3 == 2) key[100] = '\n';
    return key;
}

std::string digits256(unsigned i) { return std::string(255, '0') + static_cast<char>('0' + i % 10); }

std::string one_byte(unsigned i) { return std::string(1, static_cast<char>(i % 3 == 0 ? '\n' : 'a' + i % 26)); }

std::string short_keys(unsigned i) {
    std::string key = "AB\nC";
    key.resize(i % 5, 'Z');
    return key;
}

std::vector<FastPathCase> cases() {
    std::vector<FastPathCase> c;
    c.push_back({"FullLeaves", full_tree({}, 5, 50), 0, 6});
    c.push_back({"Numbers", full_tree({.key_length = 8, .key_decimals = 2, .key_expression = "AMOUNT"}, 3, 40, numbers), 0, 4});
    c.push_back({"ZerosAndLineFeeds", full_tree({.key_length = 12}, 3, 30, odd_bytes), 0, 4});
    c.push_back({"LongKeys", full_tree({.key_length = 300}, 2, 2, long_keys), 0, 3});
    c.push_back({"NumbersOf256Digits", full_tree({.key_length = 256, .key_decimals = 0}, 2, 2, digits256), 0, 3});
    c.push_back({"OneByteKeys", full_tree({.key_length = 1}, 3, 90, one_byte), 0, 4});
    c.push_back({"ShortKeys", full_tree({.key_length = 4}, 3, 20, short_keys), 0, 4});
    // Items in slots out of their key order, slot offsets above the items.
    NtxPageFields shuffled{.items = {{0, 7, "FIRST"}, {0, 9, "SECOND"}, {0, 3, "THIRD"}}, .slot_of = {2, 0, 3}};
    shuffled.slot_overrides = {{10, 0xffff}, {50, 0x3ff}};
    c.push_back({"SlotsOutOfOrder", NtxBuilder().page(0x400, shuffled).bytes(), 0, 1});
    // A sound root whose leaves are damaged: each told up to its damage.
    NtxBuilder damaged;
    damaged.page(0x400, {.items = {{0x800, 1, "B"}, {0xc00, 2, "D"}, {0x1000, 3, "F"}}, .right_child = 0x1400});
    damaged.page(0x800, {.items = {{0, 4, "A"}}});
    damaged.page(0xc00, {.items = {{0, 5, "C"}, {0, 6, "CC"}}, .slot_overrides = {{1, 1020}}});
    c.push_back({"AnItemPastTheEndBelowASoundRoot", damaged.bytes(), 1, 2});
    NtxBuilder right_past;
    right_past.page(0x400, {.items = {{0x800, 1, "B"}}, .right_child = 0});
    right_past.page(0x800, {.items = {{0, 4, "A"}}, .slot_overrides = {{1, 1022}}});
    c.push_back({"ARightChildPastTheEnd", right_past.bytes(), 1, 1});
    NtxBuilder off_boundary;
    off_boundary.page(0x400, {.items = {{0x800, 1, "B"}, {0x801, 2, "C"}}, .right_child = 0x800});
    off_boundary.page(0x800, {.items = {{0, 4, "A"}}});
    c.push_back({"AChildOffTheBoundaryAfterASoundPage", off_boundary.bytes(), 1, 1});
    NtxBuilder too_many;
    too_many.page(0x400, {.items = {{0x800, 1, "B"}}, .right_child = 0});
    too_many.page(0x800, {.items = {{0, 4, "A"}}, .key_count = 51});
    c.push_back({"MoreKeysThanAPageHolds", too_many.bytes(), 1, 1});
    NtxBuilder loop;
    loop.page(0x400, {.items = {{0x800, 1, "B"}}, .right_child = 0});
    loop.page(0x800, {.items = {{0x400, 4, "A"}}});
    c.push_back({"ALoop", loop.bytes(), 1, 2});
    return c;
}

TEST(NtxFastPath, AWholePageGivesTheBytesAndWritesOfItemByItem) {
    expect_fast_path_in_blocks(cases(), dump_ntx_path);
}

TEST(NtxFastPath, ATerminalGetsTheSameBytesInTheSameWrites) {
    expect_terminal_line_by_line(cases(), dump_ntx_path);
}

TEST(NtxFastPath, AFailedWriteEndsBothAlike) {
    expect_failed_writes_end_both_alike(cases(), dump_ntx_path);
}

}  // namespace
}  // namespace keyrake::testing
