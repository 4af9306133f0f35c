// keyrake's .mdx dump as the tool makes it (to a file or pipe, each item of
// a block in one print) against the same dump told line by line: the same
// bytes in writes of the same sizes, the same status and the same count of
// report, to a file or pipe and to a terminal, and when a write fails whole
// or after taking part of its bytes; on sound trees, every key type, and
// damaged blocks, each told up to its damage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/fast_path_checks.hpp"
#include "support/mdx_builder.hpp"
#include "support/mdx_paths.hpp"

namespace keyrake::testing {
namespace {

using Key = std::vector<std::uint8_t>;

// A root branch (page 6) over `leaves` leaves of `per_leaf` items.
Bytes tree(MdxTagFields tag, unsigned leaves, unsigned per_leaf, Key (*key)(unsigned, std::size_t)) {
    tag.header_page = 4;
    tag.root = 6;
    MdxBuilder b({tag});
    std::vector<MdxItemFields> root;
    unsigned k = 0;
    for (unsigned leaf = 0; leaf < leaves; ++leaf) {
        std::vector<MdxItemFields> items;
        for (unsigned i = 0; i < per_leaf; ++i, ++k) items.push_back({0x100 + k * 3, key(k, tag.key_length)});
        const std::uint32_t page = 8 + 2 * leaf;
        if (leaf + 1 < leaves) root.push_back({page, items.back().key});
        b.block(page, 0, std::move(items));
    }
    b.block(6, 0, std::move(root), 8 + 2 * (leaves - 1));
    return b.bytes();
}

Key names(unsigned i, std::size_t length) { return padded_key("NAME" + std::to_string(1000 + i * 7), length); }

Key odd_bytes(unsigned i, std::size_t length) {
    // Line feeds and zero bytes in every place of the key in turn.
    Key key = padded_key("ABCDEFGHIJ", length);
    key[i % length] = (i / length) % 2 ? '\n' : '\0';
    if (i % 3 == 0) key[(i + 4) % length] = '\n';
    return key;
}

Key long_keys(unsigned i, std::size_t length) {
    // Past 256 bytes: a line feed inside the shown part and past it.
    Key key(length, static_cast<std::uint8_t>('a' + i % 26));
    if (i % 3 == 1) key[100] = '\n';
    if (i % 3 == 2) key[280] = '\n';
    return key;
}

Key numbers(unsigned i, std::size_t) {
    if (i % 9 == 4) {
        Key not_bcd(12, 0xAB);  // digits past 9
        return not_bcd;
    }
    const int whole = static_cast<int>(i) * 37 - 200;
    return bcd_key(std::to_string(whole) + "." + std::to_string(i % 100), static_cast<std::uint8_t>(3 + i % 17));
}

Key dates(unsigned i, std::size_t) {
    // Julian days little-endian, a part of a day, and bytes of no day.
    const double day = 2451545.0 + i * 31 + (i % 4 == 1 ? 0.5 : 0.0);
    Key key(8);
    std::memcpy(key.data(), &day, 8);
    if (i % 5 == 3) key.assign(8, 0xFF);
    if (i % 5 == 4) key.assign(8, 0x00);
    return key;
}

Key logical(unsigned i, std::size_t length) { return padded_key(i % 2 ? "T" : "F", length); }

std::vector<FastPathCase> cases() {
    std::vector<FastPathCase> c;
    c.push_back({"Names", tree({.key_length = 10}, 4, 40, names), 0, 5});
    c.push_back({"ZerosAndLineFeeds", tree({.key_length = 10}, 3, 30, odd_bytes), 0, 4});
    c.push_back({"KeysOf300Bytes", tree({.key_length = 300}, 2, 3, long_keys), 0, 3});
    c.push_back({"Numbers", tree({.key_type = 'N', .key_length = 12, .expression = "AMOUNT"}, 3, 40, numbers), 0, 4});
    c.push_back({"Dates", tree({.key_type = 'D', .key_length = 8, .expression = "DUE"}, 3, 30, dates), 0, 4});
    c.push_back({"Logical", tree({.key_type = 'L', .key_length = 1}, 2, 30, logical), 0, 3});
    // Damage: each block told up to it.
    const MdxTagFields tag{.name = "NAME", .header_page = 4, .root = 6, .max_keys = 63};
    const auto key = [](const char* text) { return padded_key(text, 10); };
    c.push_back({"TooManyKeys", MdxBuilder({tag})
                                    .block(6, 0, {{8, key("B")}}, 10)
                                    .block(8, 0, {{1, key("A")}})
                                    .block(10, 0, {{2, key("C")}}, 0, 500)
                                    .bytes(),
                 1, 3});
    c.push_back({"AChildOffABlock", MdxBuilder({tag})
                                        .block(6, 0, {{8, key("B")}, {9, key("C")}}, 10)
                                        .block(8, 0, {{1, key("A")}})
                                        .bytes(),
                 1, 1});
    c.push_back({"ALoop", MdxBuilder({tag})
                              .block(6, 0, {{8, key("B")}}, 10)
                              .block(8, 0, {{1, key("A")}})
                              .block(10, 0, {{6, key("C")}}, 6)
                              .bytes(),
                 1, 3});
    // Two tags, the second damaged: the first told whole.
    c.push_back({"TwoTagsTheSecondDamaged",
                 MdxBuilder({{.name = "FIRST", .header_page = 4, .root = 10, .key_type = 'N', .key_length = 12},
                             {.name = "SECOND", .header_page = 6, .root = 8, .max_keys = 63}})
                     .block(8, 1, {{1, key("A")}}, 0, 90)
                     .block(10, 0, {{1, numbers(1, 12)}, {2, numbers(4, 12)}})
                     .bytes(),
                 1, 2});
    return c;
}

TEST(MdxFastPath, BlocksInBlocksGiveTheBytesAndWritesOfLineByLine) {
    expect_fast_path_in_blocks(cases(), dump_mdx_path);
}

TEST(MdxFastPath, ATerminalGetsTheSameBytesLineByLine) {
    expect_terminal_line_by_line(cases(), dump_mdx_path);
}

TEST(MdxFastPath, AFailedWriteEndsBothAlike) {
    expect_failed_writes_end_both_alike(cases(), dump_mdx_path);
}

}  // namespace
}  // namespace keyrake::testing
