// Writes the fuzzers' seed corpora: make_seeds DIRECTORY [CHECK_DIRECTORY].
// Every seed is laid out by the test fixture builders; the check's seeds
// are framed as fuzz_check.cpp reads them.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/check_fixtures.hpp"
#include "support/damaged_indexes.hpp"
#include "support/examples.hpp"
#include "support/cdx_builder.hpp"
#include "support/mdx_builder.hpp"
#include "support/nsx_builder.hpp"
#include "support/ntx_builder.hpp"

namespace {

bool write(const std::string& path, const keyrake::testing::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (out.flush()) return true;
    std::perror(path.c_str());
    return false;
}

keyrake::testing::Bytes framed(std::uint8_t flags, const keyrake::testing::Bytes& index, const std::string& expression,
                               const keyrake::testing::Bytes& table) {
    keyrake::testing::Bytes seed{flags};
    for (int i = 0; i < 4; ++i) seed.push_back(static_cast<std::uint8_t>(index.size() >> (8 * i)));
    for (int i = 0; i < 2; ++i) seed.push_back(static_cast<std::uint8_t>(expression.size() >> (8 * i)));
    seed.insert(seed.end(), index.begin(), index.end());
    seed.insert(seed.end(), expression.begin(), expression.end());
    seed.insert(seed.end(), table.begin(), table.end());
    return seed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_seeds DIRECTORY [CHECK_DIRECTORY]\n");
        return 2;
    }
    using keyrake::testing::IndexBuilder;
    auto seeds = keyrake::testing::index_gallery();
    // Text that doubles on its way out, for the runs to a failing sink.
    seeds.push_back({"stride-0-line-feeds", keyrake::testing::repeated_line_feed_entry()});
    seeds.push_back({"expression-of-line-feeds",
                     IndexBuilder({.key_expression = std::string(488, '\n')}).page(1, {}).bytes()});
    // Clipper .ntx trees: one page, two levels, numbers and a FOR condition.
    using keyrake::testing::NtxBuilder;
    seeds.push_back({"ntx-one-page", NtxBuilder().page(0x400, {.items = {{0, 1, "ALPHA"}, {0, 2, "BRAVO"}}}).bytes()});
    seeds.push_back({"ntx-two-levels", NtxBuilder()
                                           .page(0x400, {.items = {{0x800, 2, "M"}}, .right_child = 0xc00})
                                           .page(0x800, {.items = {{0, 1, "A"}}})
                                           .page(0xc00, {.items = {{0, 3, "Z"}}})
                                           .bytes()});
    seeds.push_back({"ntx-numbers", NtxBuilder({.signature = 7, .key_length = 8, .key_decimals = 2,
                                                .key_expression = "AMOUNT", .for_expression = "AMOUNT>0"})
                                        .page(0x400, {.items = {{0, 2, ",,,,*.',"}, {0, 1, "00123.45"}}})
                                        .bytes()});
    // FoxPro compound files: one leaf, two leaves under a root, numbers, and a single .idx.
    using keyrake::testing::CdxBuilder;
    using keyrake::testing::CdxTagFields;
    seeds.push_back({"cdx-one-leaf", CdxBuilder().tag(CdxTagFields{.keys = {{"ALPHA", 1}, {"ALTO", 2}}}).compound()});
    seeds.push_back({"cdx-two-leaves", CdxBuilder()
                                           .tag(CdxTagFields{.keys = {{"A", 1}, {"B", 2}, {"C", 3}}, .keys_per_leaf = 2})
                                           .tag(CdxTagFields{.name = "ID", .key_length = 4, .key_expression = "ID",
                                                             .keys = {{"1", 1}}})
                                           .compound()});
    seeds.push_back({"cdx-numbers", CdxBuilder()
                                        .tag(CdxTagFields{.name = "AMOUNT", .key_length = 8, .key_expression = "AMOUNT",
                                                          .fill = '\0', .keys = {{std::string("\xbf\xf8\0\0\0\0\0\0", 8), 1}}})
                                        .compound()});
    seeds.push_back({"idx-one-leaf", CdxBuilder().tag(CdxTagFields{.keys = {{"ALPHA", 1}}}).single()});
    // dBASE IV .mdx files: two tags of one leaf each, a branch over two
    // leaves, BCD numbers.
    using keyrake::testing::MdxBuilder;
    using keyrake::testing::MdxItemFields;
    using keyrake::testing::padded_key;
    const auto names = [](std::vector<std::pair<std::uint32_t, std::string>> items) {
        std::vector<MdxItemFields> out;
        for (auto& [pointer, text] : items) out.push_back({pointer, padded_key(text, 10)});
        return out;
    };
    seeds.push_back({"mdx-two-tags", MdxBuilder({{.name = "ALPHA", .header_page = 4, .root = 6, .right = 2},
                                                 {.name = "BETA", .header_page = 8, .root = 10, .back = 1}})
                                         .block(6, 0, names({{2, "Jones"}, {1, "Smith"}}))
                                         .block(10, 1, names({{2, "Jones"}, {1, "Smith"}}))
                                         .bytes()});
    seeds.push_back({"mdx-two-levels", MdxBuilder({{.name = "NAME", .header_page = 4, .root = 6}})
                                           .block(6, 0, names({{8, "Brown"}}), 10)
                                           .block(8, 0, names({{3, "Brown"}}))
                                           .block(10, 0, names({{2, "Jones"}, {1, "Smith"}}))
                                           .bytes()});
    seeds.push_back({"mdx-numbers", MdxBuilder({{.name = "AMOUNT", .header_page = 4, .root = 6, .key_type = 'N',
                                                 .key_length = 12, .expression = "AMOUNT"}})
                                        .block(6, 0, {{2, keyrake::testing::bcd_key("-2.5", 10)},
                                                      {3, keyrake::testing::bcd_key("0", 10)},
                                                      {1, keyrake::testing::bcd_key("123.45", 10)}})
                                        .bytes()});
    // SIx .nsx files: three levels of one tag, and two tags, of dates and of
    // run-length coded names with a FOR condition.
    using keyrake::testing::NsxBuilder;
    seeds.push_back({"nsx-three-levels", keyrake::testing::three_level_nsx()});
    seeds.push_back({"nsx-two-tags",
                     NsxBuilder()
                         .tag({.name = "NAME", .header = 0x400, .root = 0x800, .key_size = 8, .for_expression = "FLAG"})
                         .page(0x800, {.root = true, .keys = {{1, "AAAAAAA"}, {2, "AAAAAAA"}, {3, "AB\xFF"}}})
                         .tag({.name = "BORN", .header = 0xc00, .root = 0x1000, .key_type = 0x20, .key_size = 8,
                               .key_expression = "DATETOSTR(BORN)"})
                         .page(0x1000, {.root = true,
                                        .keys = {{1, keyrake::testing::ordered_double_key(
                                                         keyrake::testing::julian_day(20000101))}}})
                         .bytes()});
    // Keys of 1000 bytes, each after the first a whole copy of three bytes:
    // the most report a byte of an .nsx gives.
    std::vector<keyrake::testing::NsxKey> copies;
    for (std::uint32_t r = 1; r <= 300; ++r) copies.push_back({r, "AAAAAAAAAA"});  // and 990 blanks
    seeds.push_back({"nsx-long-copies", NsxBuilder()
                                            .tag({.key_size = 1000})
                                            .page(0x800, {.root = true, .keys = copies})
                                            .free_page(0xc00)
                                            .page(0xc00, {.keys = {{1, "A"}}})
                                            .bytes()});
    for (const auto& seed : seeds) {
        if (!write(std::string(argv[1]) + "/" + seed.name, seed.bytes)) return 1;
    }
    if (argc == 3) {
        using namespace keyrake::testing;
        const std::string dir = argv[2];
        int n = 0;
        for (const CheckFixture& f : check_fixtures()) {
            if (!write(dir + "/fixture-" + std::to_string(n++), framed(f.table.empty() ? 1 : 3, f.index, "", f.table))) {
                return 1;
            }
        }
        const Bytes staff = example_staff_index(), table = example_staff_table();
        for (const std::string& expression :
             {std::string("UPPER(NAME)"), std::string("DEPT+STR(LEN,5,1)-NAME"), std::string(2000, '(') + "NAME",
              std::string("SUBSTR(NAME,2,3)+LEFT(DEPT,1)+RIGHT(NAME,2)+TRIM(DEPT)+LTRIM(NAME)"),
              std::string("VAL(DEPT)+DTOS(NAME)+NOSUCH")}) {
            if (!write(dir + "/staff-" + std::to_string(n++), framed(2, staff, expression, table))) return 1;
        }
    }
    return 0;
}
