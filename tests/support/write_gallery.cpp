// Writes every index of the gallery (the damage fixtures and the sound
// examples), NAME.ndx each, and the few that the web page's tests add (keys
// of bytes above 0x7f, header fields at their edges, a page full and one
// overfull), for tests that drive the tool from outside;
// and a few Clipper .ntx indexes over NAME with people.dbf, their table;
// with MEBIBYTES, also large.ndx, the benchmarks' numeric index of about
// that size:
// write_gallery DIRECTORY [MEBIBYTES]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <system_error>

#include "damaged_indexes.hpp"
#include "file_bytes.hpp"
#include "ntx_builder.hpp"
#include "sorted_index.hpp"
#include "table_builder.hpp"

namespace {

// True when the whole file is there afterwards.
bool write(const std::string& path, const keyrake::testing::Bytes& bytes) {
    keyrake::testing::write_file(path, bytes);
    std::error_code error;
    return std::filesystem::file_size(path, error) == bytes.size() && !error;
}

// One page of character keys made of the bytes a DOS screen shows as
// accented letters, box drawing and symbols (and a control byte).
keyrake::testing::Bytes high_bytes_index() {
    keyrake::testing::PageFields page;
    page.entries.push_back({.record_number = 1, .key = {0x80, 0x81, 0x82, 0x8e, 0x9a, 0xa4, 0xe1, 0x01}});
    page.entries.push_back({.record_number = 2, .key = {0xc9, 0xcd, 0xbb, 0xb0, 0xb1, 0xb2, 0xdb, 0x7f}});
    return keyrake::testing::IndexBuilder({.key_type = 0, .key_expression = "NAME"}).page(1, page).bytes();
}

// A negative unique flag, character keys, and a record size past 16 bits
// (the walk steps by its low 16 bits, 12).
keyrake::testing::Bytes header_edges_index() {
    keyrake::testing::PageFields page;
    page.entries.push_back({.record_number = 1, .key = keyrake::testing::text_key("ADAMS", 4)});
    return keyrake::testing::IndexBuilder({.key_length = 4, .max_keys = 40, .key_type = 0,
                                           .key_record_size = 0x1000c, .unique_flag = 0x80,
                                           .key_expression = "UPPER(NAME)"})
        .page(1, page)
        .bytes();
}

// Three keys a page at most: a root of three (full) over a leaf of three
// (full) and a leaf of four (overfull).
keyrake::testing::Bytes full_pages_index() {
    using keyrake::testing::number_key;
    keyrake::testing::PageFields root{.entries = {{2, 1, number_key(1)}, {2, 2, number_key(2)}, {3, 3, number_key(3)}},
                                      .right_page = 4};
    keyrake::testing::PageFields full{.entries = {{0, 1, number_key(1)}, {0, 2, number_key(2)}, {0, 3, number_key(3)}}};
    keyrake::testing::PageFields over{.entries = {{0, 4, number_key(4)}, {0, 5, number_key(5)}, {0, 6, number_key(6)},
                                                  {0, 7, number_key(7)}}};
    return keyrake::testing::IndexBuilder({.total_pages = 5, .max_keys = 3})
        .page(1, root)
        .page(2, {})
        .page(3, full)
        .page(4, over)
        .bytes();
}

// A real index's size and shape, 738 pages in three levels under a root of
// 22 keys, with two faults: the first page of level 1 names one leaf twice
// (so the leaf beside it is never reached), and a leaf under the last page
// of level 1 points back up to that page, a loop far to the right.
keyrake::testing::Bytes wide_loop_index() {
    using keyrake::testing::number_key;
    using keyrake::testing::PageFields;
    constexpr std::uint32_t KEYS = 30;
    constexpr std::uint32_t BRANCHES = 23;
    constexpr std::uint32_t FIRST_LEAF = 2 + BRANCHES;
    constexpr std::uint32_t LEAVES = BRANCHES * (KEYS + 1);
    keyrake::testing::IndexBuilder b({.total_pages = FIRST_LEAF + LEAVES, .max_keys = KEYS});
    const auto leaf_number = [&](std::uint32_t branch, std::uint32_t j) { return FIRST_LEAF + branch * (KEYS + 1) + j; };
    PageFields root;
    for (std::uint32_t k = 0; k + 1 < BRANCHES; ++k) root.entries.push_back({2 + k, k + 1, number_key((k + 1) * 1000.0)});
    root.right_page = 1 + BRANCHES;
    b.page(1, root);
    for (std::uint32_t k = 0; k < BRANCHES; ++k) {
        PageFields branch;
        for (std::uint32_t j = 0; j < KEYS; ++j) {
            const std::uint32_t left = k == 0 && j == 5 ? leaf_number(k, 4) : leaf_number(k, j);
            branch.entries.push_back({left, k * 40 + j + 1, number_key(k * 1000.0 + (j + 1) * 32)});
        }
        branch.right_page = leaf_number(k, KEYS);
        b.page(2 + k, branch);
        for (std::uint32_t j = 0; j <= KEYS; ++j) {
            PageFields leaf;
            for (std::uint32_t i = 0; i < KEYS; ++i) {
                const std::uint32_t record = (k * (KEYS + 1) + j) * KEYS + i + 1;
                leaf.entries.push_back({0, record, number_key(k * 1000.0 + j * 32 + i + 0.5)});
            }
            if (k == BRANCHES - 1 && j == 20) leaf.entries[7].left_page = 2 + k;
            b.page(leaf_number(k, j), leaf);
        }
    }
    return b.bytes();
}

// A chain 2, 3, ... 70 under the root, which first names page 60 directly:
// the walk prints pages 60 to 64 twice, and stops in the second page 64,
// whose child would lie deeper than the deepest level. The file holds
// spare pages, so that the visit budget does not end the walk first.
keyrake::testing::Bytes deep_second_visit_index() {
    keyrake::testing::IndexBuilder b({.total_pages = 71});
    b.page(1, {.entries = {{60, 0, keyrake::testing::number_key(1)}}, .right_page = 2});
    for (std::uint32_t p = 2; p <= 70; ++p) b.page(p, {.right_page = p < 70 ? p + 1 : 0});
    return b.resize(120 * 512).bytes();
}

// 72 leaves of 30 keys each in falling order, under three pages under the
// root: 2,160 keys out of order, more of one kind of finding than the page
// lists.
keyrake::testing::Bytes falling_leaves_index() {
    using keyrake::testing::number_key;
    constexpr std::uint32_t BRANCHES = 3;
    constexpr std::uint32_t FANOUT = 24;
    constexpr std::uint32_t KEYS = 30;
    constexpr std::uint32_t FIRST_LEAF = 2 + BRANCHES;
    keyrake::testing::IndexBuilder b({.total_pages = FIRST_LEAF + BRANCHES * FANOUT, .max_keys = 30});
    b.page(1, {.entries = {{2, 1, number_key(2400)}, {3, 2, number_key(4800)}}, .right_page = 4});
    for (std::uint32_t k = 0; k < BRANCHES; ++k) {
        keyrake::testing::PageFields branch;
        for (std::uint32_t j = 0; j + 1 < FANOUT; ++j) {
            const std::uint32_t leaf = k * FANOUT + j;
            branch.entries.push_back({FIRST_LEAF + leaf, leaf + 1, number_key((leaf + 1) * 100.0)});
        }
        branch.right_page = FIRST_LEAF + k * FANOUT + FANOUT - 1;
        b.page(2 + k, branch);
    }
    for (std::uint32_t leaf = 0; leaf < BRANCHES * FANOUT; ++leaf) {
        keyrake::testing::PageFields page;
        for (std::uint32_t i = 0; i < KEYS; ++i) {
            page.entries.push_back({0, leaf * KEYS + i + 1, number_key(leaf * 100.0 + 99 - i)});
        }
        b.page(FIRST_LEAF + leaf, page);
    }
    return b.bytes();
}

// A root of one key over two pages of 30 keys, over 62 pages of 8 keys,
// over 558 leaves: a level too wide to draw page by page under one as
// wide as several screens, as real indexes have.
keyrake::testing::Bytes wide_top_index() {
    using keyrake::testing::number_key;
    constexpr std::uint32_t MIDDLE = 62;
    constexpr std::uint32_t FANOUT = 9;
    constexpr std::uint32_t FIRST_MIDDLE = 4;
    constexpr std::uint32_t FIRST_LEAF = FIRST_MIDDLE + MIDDLE;
    keyrake::testing::IndexBuilder b({.total_pages = FIRST_LEAF + MIDDLE * FANOUT, .max_keys = 30});
    b.page(1, {.entries = {{2, 1, number_key(31 * 9)}}, .right_page = 3});
    for (std::uint32_t k = 0; k < 2; ++k) {
        keyrake::testing::PageFields branch;
        for (std::uint32_t j = 0; j < 30; ++j) {
            branch.entries.push_back({FIRST_MIDDLE + k * 31 + j, j + 1, number_key((k * 31 + j + 1) * 9.0)});
        }
        branch.right_page = FIRST_MIDDLE + k * 31 + 30;
        b.page(2 + k, branch);
    }
    for (std::uint32_t m = 0; m < MIDDLE; ++m) {
        keyrake::testing::PageFields middle;
        for (std::uint32_t j = 0; j + 1 < FANOUT; ++j) {
            middle.entries.push_back({FIRST_LEAF + m * FANOUT + j, j + 1, number_key(m * 9.0 + j + 1)});
        }
        middle.right_page = FIRST_LEAF + m * FANOUT + FANOUT - 1;
        b.page(FIRST_MIDDLE + m, middle);
    }
    for (std::uint32_t leaf = 0; leaf < MIDDLE * FANOUT; ++leaf) {
        b.page(FIRST_LEAF + leaf, {.entries = {{0, leaf + 1, number_key(leaf + 0.5)}}});
    }
    return b.bytes();
}

// The table the .ntx fixtures index: NAME C(10), AMOUNT N(8,2).
keyrake::testing::Bytes people_table() {
    keyrake::testing::TableBuilder builder({{"NAME", 'C', 10}, {"AMOUNT", 'N', 8, 2}});
    builder.record({"Smith", "123.45"});
    builder.record({"Jones", "-2.50"});
    builder.record({"Brown", "0"});
    builder.record({"Adams", "7"});
    return builder.bytes();
}

keyrake::testing::NtxHeaderFields on_name() { return {.key_length = 10, .key_expression = "NAME"}; }

// The sound tree of two levels over NAME, every record of the table in it.
keyrake::testing::Bytes ntx_two_levels() {
    return keyrake::testing::NtxBuilder(on_name())
        .page(0x400, {.items = {{0x800, 2, "Jones"}}, .right_child = 0xc00})
        .page(0x800, {.items = {{0, 4, "Adams"}, {0, 3, "Brown"}}})
        .page(0xc00, {.items = {{0, 1, "Smith"}}})
        .bytes();
}

keyrake::testing::Bytes ntx_one_page(keyrake::testing::NtxHeaderFields header,
                                     std::vector<keyrake::testing::NtxItemFields> items,
                                     keyrake::testing::NtxPageFields page = {}) {
    page.items = std::move(items);
    return keyrake::testing::NtxBuilder(std::move(header)).page(0x400, std::move(page)).bytes();
}

// Each of the kinds only an .ntx has, one an index.
std::vector<std::pair<std::string, keyrake::testing::Bytes>> ntx_fixtures() {
    std::vector<std::pair<std::string, keyrake::testing::Bytes>> f;
    f.emplace_back("people.ntx", ntx_two_levels());
    f.emplace_back("Slots Twice.NTX", ntx_one_page(on_name(), {{0, 4, "Adams"}, {0, 3, "Brown"}}, {.slot_of = {0, 0}}));
    f.emplace_back("child-off.ntx", ntx_one_page(on_name(), {{0x801, 4, "Adams"}}, {.right_child = 0x801}));
    f.emplace_back("free-in-tree.ntx", ntx_one_page({.free_page = 0x400, .key_length = 10}, {{0, 1, "Smith"}}));
    f.emplace_back("excluded.ntx", ntx_one_page({.signature = 7, .key_length = 10, .key_expression = "NAME",
                                                 .for_expression = "AMOUNT>0"},
                                                {{0, 4, "Adams"}, {0, 2, "Jones"}, {0, 1, "Smith"}}));
    f.emplace_back("collation.ntx", ntx_one_page(on_name(), {{0, 1, "A"}, {0, 2, "\xc4"}, {0, 3, "B"}, {0, 4, "C"}}));
    f.emplace_back("half-page.ntx", ntx_one_page({.key_length = 10, .half_page = 20}, {{0, 1, "Smith"}}));
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: write_gallery DIRECTORY [MEBIBYTES]\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const auto& index : keyrake::testing::index_gallery()) {
        if (!write(dir + "/" + index.name + ".ndx", index.bytes)) {
            std::perror(index.name.c_str());
            return 1;
        }
    }
    const std::pair<const char*, keyrake::testing::Bytes> web_fixtures[] = {
        {"high-bytes.ndx", high_bytes_index()},
        {"header-edges.ndx", header_edges_index()},
        {"full-pages.ndx", full_pages_index()},
        {"wide-loop.ndx", wide_loop_index()},
        {"deep-second-visit.ndx", deep_second_visit_index()},
        {"falling-leaves.ndx", falling_leaves_index()},
        {"wide-top.ndx", wide_top_index()},
    };
    for (const auto& [name, bytes] : web_fixtures) {
        if (!write(dir + "/" + name, bytes)) {
            std::perror(name);
            return 1;
        }
    }
    for (const auto& [name, bytes] : ntx_fixtures()) {
        if (!write(dir + "/" + name, bytes)) {
            std::perror(name.c_str());
            return 1;
        }
    }
    if (!write(dir + "/people.dbf", people_table())) {
        std::perror("people.dbf");
        return 1;
    }
    if (argc == 3) {
        using keyrake::testing::LargeKeys;
        const auto large = keyrake::testing::large_index(LargeKeys::numeric, std::strtoull(argv[2], nullptr, 10));
        if (!write(dir + "/large.ndx", large)) {
            std::perror("large.ndx");
            return 1;
        }
    }
    return 0;
}
