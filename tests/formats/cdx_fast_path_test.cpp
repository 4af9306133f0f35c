// keyrake's .cdx dump as the tool makes it (to a file or pipe, a tag's
// nodes an entry in one print) against the same dump told line by line: the
// same bytes in writes of the same sizes, the same status and the same count
// of report, to a file or pipe and to a terminal, and when a write fails
// whole or after taking part of its bytes; on sound trees of every key
// length and kind, leaves of other entry widths, and damage that stops the
// walk, each node told up to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/cdx/cdx_keys.hpp"
#include "support/cdx_builder.hpp"
#include "support/cdx_paths.hpp"
#include "support/fast_path_checks.hpp"

namespace keyrake::testing {
namespace {

// Keys `length` long from `key(i)`, `count` of them, `per_leaf` a leaf;
// record numbers of every width.
CdxTagFields tag(std::string name, std::uint16_t length, std::size_t count, std::size_t per_leaf,
                 std::string (*key)(unsigned), std::string expression = "NAME", char fill = ' ') {
    CdxTagFields t{.name = std::move(name), .key_length = length, .key_expression = std::move(expression),
                   .fill = fill, .keys_per_leaf = per_leaf};
    for (unsigned i = 0; i < count; ++i) {
        t.keys.push_back({key(i), (i % 5 == 0) ? i + 1 : (0x9e37u * (i + 1)) & 0xffffu});
    }
    return t;
}

// Shared beginnings, blanks at the end, keys of the full length and none.
std::string names(unsigned i) {
    static const char* const NAMES[] = {"ADAMS", "ADAMS", "ADAMSON", "BROWNBROWNBROWNBROWN", "BROWNBROWX", "C",
                                        "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC", "D D D D", "", "E"};
    return NAMES[i % 10] + std::string(i / 10, 'x');
}

std::string odd_bytes(unsigned i) {
    // Line feeds and zero bytes in every place of the key in turn.
    std::string key = "ABCDEFGHIJKLMNOP";
    key[i % 16] = (i / 16) % 2 ? '\n' : '\0';
    if (i % 3 == 0) key[(i + 5) % 16] = '\n';
    return key;
}

std::string number(unsigned i) {
    const double value = (static_cast<double>(i) - 20.0) * 1.375e3 + (i % 4 == 0 ? 0.0 : 1e-300);
    const std::uint64_t bits = cdx::ordered_bits(value);
    std::string key(8, '\0');
    for (std::size_t b = 0; b < 8; ++b) key[b] = static_cast<char>(bits >> (8 * (7 - b)));
    return key;
}

// A nullable field's leading byte before the number.
std::string nullable_number(unsigned i) { return (i % 7 == 3 ? '\0' : '\x80') + number(i); }

std::string long_keys(unsigned i) {
    std::string key(150 + i % 90, static_cast<char>('a' + i % 26));
    key += std::to_string(1000 + i);
    if (i % 3 == 1) key[100] = '\n';
    return key;
}

std::string blank(unsigned) { return ""; }

// Twelve bytes, no blank at the end: counts that fit narrow fields.
std::string dense(unsigned i) {
    const std::string digits = std::to_string(100000000000ull + (i * 7919u) % 1000u * 1000u + i);
    return "K" + digits.substr(1);
}

// The NAME tag of three keys in two leaves: its root at 0xe00, leaves at
// 0xa00 and 0xc00 (as the report test lays it out), for damage.
Bytes two_leaves() {
    return CdxBuilder()
        .tag({.key_length = 6, .keys = {{"ALPHA", 2}, {"ALTO", 1}, {"BRAVO", 3}}, .keys_per_leaf = 2})
        .compound();
}

void poke16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The compound files; the told_fast of each is the tag nodes told in blocks.
std::vector<FastPathCase> cases() {
    std::vector<FastPathCase> c;
    // Sound trees: an interior root over its leaves, or one root leaf.
    for (const std::uint16_t length : {1, 3, 7, 8, 9, 10, 12, 16, 17, 24, 40}) {
        const std::size_t per_leaf = std::min<std::size_t>(12, 360 / (length + 4u));
        const std::size_t leaves = (60 + per_leaf - 1) / per_leaf;
        c.push_back({"NamesOfLength" + std::to_string(length),
                     CdxBuilder().tag(tag("NAME", length, 60, per_leaf, names, "UPPER(NAME)")).compound(), 0,
                     leaves + 1});
    }
    c.push_back({"ZerosAndLineFeeds", CdxBuilder().tag(tag("ODD", 16, 40, 10, odd_bytes)).compound(), 0, 5});
    c.push_back({"ZerosAndLineFeedsInTenBytes", CdxBuilder().tag(tag("ODD", 10, 40, 10, odd_bytes)).compound(), 0, 5});
    c.push_back({"Numbers", CdxBuilder().tag(tag("AMOUNT", 8, 45, 15, number, "AMOUNT", '\0')).compound(), 0, 4});
    c.push_back({"NullableNumbers",
                 CdxBuilder().tag(tag("AMOUNT", 9, 30, 10, nullable_number, "AMOUNT", '\0')).compound(), 0, 4});
    c.push_back({"KeysOf240Bytes", CdxBuilder().tag(tag("LONG", 240, 3, 0, long_keys)).compound(), 0, 1});
    // Counts of 256 and more take fields of 8 bits, the most there are.
    CdxTagFields longest = tag("LONG", 256, 2, 0, long_keys);
    longest.widths = CdxEntryWidths{24, 8, 8, 5};
    c.push_back({"KeysOf256Bytes", CdxBuilder().tag(longest).compound(), 0, 1});
    // Longer keys go line by line.
    longest.key_length = 257;
    c.push_back({"KeysOf257Bytes", CdxBuilder().tag(longest).compound(), 0, 0});
    c.push_back({"BlankKeysFillTheEntryTable", CdxBuilder().tag(tag("BLANK", 4, 162, 0, blank)).compound(), 0, 1});
    // Entry tables of other widths, up to the six bytes 32 + 8 + 8 bits take.
    for (const CdxEntryWidths w : {CdxEntryWidths{16, 8, 8, 4}, CdxEntryWidths{32, 8, 8, 6},
                                   CdxEntryWidths{24, 6, 2, 4}, CdxEntryWidths{19, 6, 7, 4},
                                   CdxEntryWidths{26, 7, 7, 5}}) {
        CdxTagFields t = tag("WIDE", 12, 50, 10, dense);
        t.widths = w;
        for (CdxKeyFields& k : t.keys) k.record = static_cast<std::uint32_t>((std::uint64_t{k.record} * 0x10001u) &
                                                                            ((std::uint64_t{1} << w.record_bits) - 1));
        c.push_back({"Widths" + std::to_string(w.record_bits) + "_" + std::to_string(w.duplicate_bits) + "_" +
                         std::to_string(w.trail_bits) + "_" + std::to_string(w.entry_bytes),
                     CdxBuilder().tag(t).compound(), 0, 6});
    }
    // Tags whose leaves differ only in their widths, one after the other:
    // each leaf head shows its own masks and widths.
    {
        CdxBuilder b;
        for (const CdxEntryWidths w : {CdxEntryWidths{24, 6, 2, 4}, CdxEntryWidths{24, 4, 4, 4},
                                       CdxEntryWidths{32, 8, 8, 6}, CdxEntryWidths{26, 7, 7, 5}}) {
            CdxTagFields t = tag("W" + std::to_string(w.duplicate_bits) + std::to_string(w.entry_bytes), 12, 20, 10,
                                 dense);
            t.widths = w;
            b.tag(t);
        }
        c.push_back({"TagsOfOtherWidthsInTurn", b.compound(), 0, 12});
    }
    // Two tags.
    c.push_back({"TwoTags",
                 CdxBuilder()
                     .tag(tag("AMOUNT", 8, 30, 10, number, "AMOUNT", '\0'))
                     .tag(tag("NAME", 10, 30, 10, names))
                     .compound(),
                 0, 8});
    // Damage: each node told up to it.
    const auto damaged = [&](std::string name, void (*damage)(Bytes&), std::size_t nodes) {
        Bytes b = two_leaves();
        damage(b);
        c.push_back({std::move(name), std::move(b), 1, nodes});
    };
    damaged("ChildOffTheBoundary", [](Bytes& b) { b[0xe00 + 12 + 6 + 4 + 3] = 0x01; }, 1);
    damaged("ALoop", [](Bytes& b) { b[0xe00 + 12 + 6 + 4 + 2] = 0x0e; }, 1);
    damaged("TooManyInteriorEntries", [](Bytes& b) { poke16(b, 0xe00 + 2, 40); }, 1);
    damaged("BitWidthsThatMakeNoEntry", [](Bytes& b) { b[0xa00 + 20] = 15; }, 2);
    damaged("EntriesOfEightBytes", [](Bytes& b) { b[0xa00 + 23] = 8; }, 2);
    damaged("AnEntryTablePastTheNode", [](Bytes& b) { poke16(b, 0xa00 + 2, 200); }, 2);
    damaged("CountsLongerThanTheKey", [](Bytes& b) { b[0xa00 + 24 + 3 + 2] = 0x77; }, 2);
    damaged("AFirstEntryWithDuplicates", [](Bytes& b) { b[0xa00 + 24 + 2] = 0x12; }, 2);
    damaged("KeysIntoTheEntryTable", [](Bytes& b) { poke16(b, 0xa00 + 2, 150); }, 2);
    damaged("TheSecondLeafDamaged", [](Bytes& b) { b[0xc00 + 24 + 2] = 0x12; }, 3);
    damaged("ATagHeaderPastTheEnd", [](Bytes& b) { b[0x400 + 24] = 0x00; b[0x400 + 25] = 0x80; }, 0);
    // A leaf damaged part way through many entries of a long tag.
    Bytes many = CdxBuilder().tag(tag("NAME", 10, 60, 20, names)).compound();
    many[0xa00 + 0x200 + 24 + 3 * 11 + 2] = 0xff;  // the second leaf's entry 11: counts of 15 and 15
    c.push_back({"ALeafDamagedPartWay", std::move(many), 1, 3});
    return c;
}

// A single-tag .idx, read as one.
std::vector<FastPathCase> idx_cases() {
    return {{"ASingleTagIdx", CdxBuilder().tag(tag("NAME", 12, 30, 10, names)).single(), 0, 4}};
}

TEST(CdxFastPath, NodesInBlocksGiveTheBytesAndWritesOfLineByLine) {
    expect_fast_path_in_blocks(cases(), dump_compound_cdx_path);
    expect_fast_path_in_blocks(idx_cases(), dump_idx_path);
}

TEST(CdxFastPath, ATerminalGetsTheSameBytesLineByLine) {
    expect_terminal_line_by_line(cases(), dump_compound_cdx_path);
    expect_terminal_line_by_line(idx_cases(), dump_idx_path);
}

TEST(CdxFastPath, AFailedWriteEndsBothAlike) {
    expect_failed_writes_end_both_alike(cases(), dump_compound_cdx_path);
    expect_failed_writes_end_both_alike(idx_cases(), dump_idx_path);
}

}  // namespace
}  // namespace keyrake::testing
