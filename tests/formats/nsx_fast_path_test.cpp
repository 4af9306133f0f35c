// keyrake's .nsx dump as the tool makes it (to a file or pipe, each entry
// of a page in one print) against the same dump told line by line: the same
// bytes in writes of the same sizes, the same status and the same count of
// report, to a file or pipe and to a terminal, and when a write fails whole
// or after taking part of its bytes; on sound trees, every key coding and
// type, and damaged pages, each told up to its damage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fast_path_checks.hpp"
#include "support/nsx_builder.hpp"
#include "support/nsx_paths.hpp"

namespace keyrake::testing {
namespace {

// A root branch over `leaves` leaves of `per_leaf` keys, keys from `key`,
// the branch keys the last of each leaf but the last.
Bytes tree(NsxTagFields tag, unsigned leaves, unsigned per_leaf, std::string (*key)(unsigned),
           std::uint8_t record_width = 2) {
    NsxBuilder b;
    b.tag(tag);
    NsxPageFields root{.leaf = false, .root = true};
    std::optional<std::string> before;
    unsigned k = 0;
    for (unsigned leaf = 0; leaf < leaves; ++leaf) {
        NsxPageFields page{.key_before = before, .record_width = record_width};
        // Records that fill their width, so that each of its bytes shows.
        const std::uint32_t high = record_width >= 2 ? (0x89abcdefu >> (8 * (4 - record_width))) & ~0xffu : 0;
        for (unsigned i = 0; i < per_leaf; ++i, ++k) page.keys.push_back({high | ((k * 3) & 0xff), key(k)});
        const std::uint32_t at = 0xc00 + 0x400 * leaf;
        if (leaf == 0) {
            root.lower_child = at;
        } else {
            root.keys.back().child = at;
        }
        before = page.keys.back().key;
        if (leaf + 1 < leaves) root.keys.push_back({0x100 + k * 3 - 3, *before, 0});
        b.page(at, std::move(page));
    }
    b.page(tag.root, std::move(root));
    return b.bytes();
}

// Whole copies, raw tails (keys of the full size) and run-length coded ones.
std::string names(unsigned i) {
    static const char* const NAMES[] = {"ADAMS", "ADAMS", "ADAMSON", "BROWNBROWN", "BROWNBROWX", "BROWNBROWX",
                                        "C\xFF\xFF", "CCCCCC", "DDDDDDDDDD", "E"};
    return NAMES[i % 10] + std::to_string(i / 10);
}

std::string odd_bytes(unsigned i) {
    // Line feeds and zero bytes in every place of the key in turn.
    std::string key = "ABCDEFGHIJ";
    key[i % 10] = (i / 10) % 2 ? '\n' : '\0';
    if (i % 3 == 0) key[(i + 4) % 10] = '\n';
    return key;
}

std::string numbers(unsigned i) {
    return ordered_double_key((static_cast<double>(i) - 20.0) * 1.375e3 + (i % 4 == 0 ? 0.0 : 1e-300));
}

std::string dates(unsigned i) {
    // Whole days of real dates, days off the calendar, and a part of a day.
    if (i % 7 == 3) return ordered_double_key(100.0 + i);
    if (i % 7 == 5) return ordered_double_key(julian_day(20240101) + 0.5);
    return ordered_double_key(julian_day(19991225) + i * 40);
}

std::string long_keys(unsigned i) {
    // Keys of 256 bytes or more, blanks past the first 210 or so (a size
    // byte counts at most 255 of a key's bytes), a line feed among them.
    std::string key(200, static_cast<char>('a' + i % 26));
    key += std::to_string(1000 + i);
    if (i % 3 == 1) key[100] = '\n';
    if (i % 3 == 2) key[199] = '\n';
    return key;
}

std::vector<FastPathCase> cases() {
    std::vector<FastPathCase> c;
    c.push_back({"ThreeLevels", three_level_nsx(), 0, 7});
    c.push_back({"EveryCoding", tree({.key_size = 12}, 4, 30, names), 0, 5});
    c.push_back({"ZerosAndLineFeeds", tree({.key_size = 10}, 3, 20, odd_bytes), 0, 4});
    c.push_back({"Numbers", tree({.key_type = 0x0002, .key_size = 8, .key_expression = "AMOUNT"}, 3, 25, numbers), 0,
                 4});
    c.push_back({"NumbersOfTheOtherType", tree({.key_type = 0x0008, .key_size = 8}, 2, 10, numbers), 0, 3});
    c.push_back({"Dates", tree({.key_type = 0x0020, .key_size = 8, .key_expression = "DUE"}, 3, 21, dates), 0, 4});
    c.push_back({"ANumberTagOfTenBytes", tree({.key_type = 0x0002, .key_size = 10}, 2, 10, odd_bytes), 0, 3});
    c.push_back({"Logical", tree({.key_type = 0x0080, .key_size = 1}, 2, 30,
                                 [](unsigned i) { return std::string(1, i % 2 ? 'T' : 'F'); }),
                 0, 3});
    c.push_back({"RecordsOfOneByte", tree({.key_size = 12}, 2, 20, names, 1), 0, 3});
    c.push_back({"RecordsOfThreeBytes", tree({.key_size = 12}, 2, 20, names, 3), 0, 3});
    c.push_back({"RecordsOfFourBytes", tree({.key_size = 12}, 2, 20, names, 4), 0, 3});
    c.push_back({"NumbersOfFourByteRecords", tree({.key_type = 0x0002, .key_size = 8}, 2, 10, numbers, 4), 0, 3});
    // 256 bytes go in blocks; a longer key, line by line.
    c.push_back({"KeysOf256Bytes", tree({.key_size = 256}, 2, 3, long_keys), 0, 3});
    c.push_back({"KeysOf300Bytes", tree({.key_size = 300}, 2, 2, long_keys), 0, 0});
    // Damage: each page told up to it.
    NsxBuilder small;
    small.tag({.key_size = 6});
    small.page(0x800, {.leaf = false, .root = true, .keys = {{3, "JONES", 0x1000}}, .lower_child = 0xc00});
    small.page(0xc00, {.keys = {{1, "ADAMS"}, {2, "BROWN"}, {3, "JONES"}}});
    NsxBuilder size_byte = small;
    size_byte.page(0x1000, {.keys = {{4, "KING"}, {5, "LANE"}, {6, "MOORE"}}, .key_before = "JONES",
                            .patch = {{6 + 8 + 2, 0x01}}});
    c.push_back({"ASizeByteTooSmall", size_byte.bytes(), 1, 3});
    NsxBuilder short_of = small;
    short_of.page(0x1000, {.keys = {{4, "KING"}}, .key_before = "JONES", .free_area = 0x80});
    c.push_back({"KeysShortOfTheFreeArea", short_of.bytes(), 1, 3});
    NsxBuilder past = small;
    past.page(0x1000, {.keys = {{4, "KING"}, {5, "LANE"}}, .key_before = "JONES", .free_area = 8});
    c.push_back({"AKeyPastTheFreeArea", past.bytes(), 1, 3});
    NsxBuilder width = small;
    width.page(0x1000, {.keys = {{4, "KING"}}, .key_before = "JONES", .record_width = 0});
    c.push_back({"ARecordWidthOfNone", width.bytes(), 1, 3});
    NsxBuilder dup_past;
    dup_past.tag({.key_size = 6});
    dup_past.page(0x800, {.root = true, .keys = {{1, "ADAMS"}}, .key_before = "ADAMS"});
    c.push_back({"ASharedPrefixWithNoKeyBefore", dup_past.bytes(), 1, 1});
    NsxBuilder too_many = small;
    too_many.page(0x1000, {.leaf = false, .keys = {{4, "KING", 0x1400}}, .lower_child = 0x1800, .key_count = 200});
    c.push_back({"ABranchPastItsPage", too_many.bytes(), 1, 3});
    NsxBuilder off = small;
    off.page(0x1000, {.leaf = false, .keys = {{4, "KING", 0x1401}}, .lower_child = 0xc00});
    c.push_back({"AChildOffTheBoundary", off.bytes(), 1, 3});
    NsxBuilder loop = small;
    loop.page(0x1000, {.leaf = false, .keys = {{4, "KING", 0x800}}, .lower_child = 0xc00});
    c.push_back({"ALoop", loop.bytes(), 1, 4});
    // Number keys, a leaf told up to the key that runs past its free area.
    NsxBuilder number_past;
    number_past.tag({.key_type = 0x0002, .key_size = 8});
    number_past.page(0x800, {.leaf = false, .root = true, .keys = {{3, numbers(3), 0x1000}}, .lower_child = 0xc00});
    number_past.page(0xc00, {.keys = {{1, numbers(1)}, {2, numbers(2)}, {3, numbers(3)}}});
    number_past.page(0x1000, {.keys = {{4, numbers(5)}, {5, numbers(6)}, {6, numbers(7)}}, .key_before = numbers(3),
                              .free_area = 30});
    c.push_back({"ANumberKeyPastTheFreeArea", number_past.bytes(), 1, 3});
    // Two tags, the first damaged: the second is still told.
    NsxBuilder two;
    two.tag({.name = "FIRST", .header = 0x400, .root = 0xc00, .key_size = 6});
    two.page(0xc00, {.root = true, .keys = {{1, "A"}, {2, "B"}}, .free_area = 0x3ff});
    two.tag({.name = "SECOND", .header = 0x800, .root = 0x1000, .key_type = 0x0002, .key_size = 8});
    two.page(0x1000, {.root = true, .keys = {{1, numbers(3)}, {2, numbers(4)}, {3, numbers(4)}}});
    c.push_back({"TwoTagsTheFirstDamaged", two.bytes(), 1, 2});
    return c;
}

TEST(NsxFastPath, PagesInBlocksGiveTheBytesAndWritesOfLineByLine) {
    expect_fast_path_in_blocks(cases(), dump_nsx_path);
}

TEST(NsxFastPath, ATerminalGetsTheSameBytesLineByLine) {
    expect_terminal_line_by_line(cases(), dump_nsx_path);
}

TEST(NsxFastPath, AFailedWriteEndsBothAlike) {
    expect_failed_writes_end_both_alike(cases(), dump_nsx_path);
}

}  // namespace
}  // namespace keyrake::testing
