// keyrake on SIx .nsx files: the whole report of files built from their
// fields, byte for byte, --tag, and the one line each kind of damage ends a
// tag's walk with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_files.hpp"
#include "support/nsx_builder.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

RunResult run_nsx(const Bytes& bytes, std::vector<std::string_view> args = {"test.nsx"},
                  Delivery delivery = Delivery::in_blocks) {
    return run_with(bytes, args, delivery);
}

const std::string STARS = "********************************************";

// Tag NAME: a root branch over two leaves, the second leaf's first key
// sharing bytes with the branch key; tag BORN: one root leaf of dates.
Bytes two_tags() {
    return NsxBuilder()
        .tag({.name = "NAME", .header = 0x400, .root = 0x800, .key_size = 6})
        .page(0x800, {.leaf = false, .root = true, .keys = {{.record = 2, .key = "JONES", .child = 0x1000}},
                      .lower_child = 0xc00})
        .page(0xc00, {.keys = {{1, "ADAMS"}, {3, "AAAAAA"}}})
        .page(0x1000, {.keys = {{4, "JONESY"}, {5, "JONESY"}}, .key_before = "JONES"})
        .tag({.name = "BORN", .header = 0x1400, .root = 0x1800, .key_type = 0x20, .key_size = 8,
              .key_expression = "BORN"})
        .page(0x1800, {.root = true, .keys = {{1, ordered_double_key(julian_day(20000101))}}})
        .bytes();
}

TEST(NsxReport, TellsTheRootHeaderTagListAndEveryTagsPagesWhole) {
    const RunResult r = run_nsx(two_tags());
    const std::string expected =
        lines({"signature 69", "flags 0", "tag count 2", "version 0", "free page offset ffffffff", "file size 1c00",
               "TAG LIST", "    tag 'NAME' header offset 400", "    tag 'BORN' header offset 1400",
               "============================================", "TAG 'NAME' HEADER AT OFFSET 400", "signature 69",
               "tag flags 0", "root page offset 800", "key type 400 (character)", "key size 6",
               "unique 0 (not unique)", "descend 0 (ascending)", "FOR condition: none", "key expression: 'NAME'",
               "FOR expression: ''", STARS, "PAGE AT OFFSET 800", "page flags 1 (root branch)",
               "record number width 4", "NUM KEYS THIS PAGE 1", "LOWER CHILD PAGE c00", "",
               "    CHILD PAGE 1000", "    dbf rec num 2", "    key: 'JONES '", "", "", STARS,
               "PAGE AT OFFSET c00", "page flags 2 (leaf)", "record number width 2", "NUM KEYS THIS PAGE 2",
               "free area offset 18", "", "    dbf rec num 1", "    dup count 0", "    coding rle",
               "    key: 'ADAMS '", "", "    dbf rec num 3", "    dup count 1", "    coding raw",
               "    key: 'AAAAAA'", "", "", STARS, "PAGE AT OFFSET 1000", "page flags 2 (leaf)",
               "record number width 2", "NUM KEYS THIS PAGE 2", "free area offset e", "", "    dbf rec num 4",
               "    dup count 5", "    coding raw", "    key: 'JONESY'", "", "    dbf rec num 5",
               "    dup count 6", "    coding duplicate", "    key: 'JONESY'", "", "",
               "============================================", "TAG 'BORN' HEADER AT OFFSET 1400",
               "signature 69", "tag flags 0", "root page offset 1800", "key type 20 (date)", "key size 8",
               "unique 0 (not unique)", "descend 0 (ascending)", "FOR condition: none", "key expression: 'BORN'",
               "FOR expression: ''", STARS, "PAGE AT OFFSET 1800", "page flags 3 (root leaf)",
               "record number width 2", "NUM KEYS THIS PAGE 1", "free area offset f", "", "    dbf rec num 1",
               "    dup count 0", "    coding rle", "    key: c142b42c80000000", "    date: 20000101", "", "",
               "Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE});
    EXPECT_EQ(r.output, expected);
    EXPECT_EQ(r.status, 0);
    // A terminal gets the same bytes.
    EXPECT_EQ(run_nsx(two_tags(), {"test.nsx"}, Delivery::each_call).output, expected);
}

// Three levels: the first leaf under the second branch starts from the
// root's key, handed down through that branch's lower child.
TEST(NsxReport, ALowerChildsLeafStartsFromTheKeyAboveItsBranch) {
    const RunResult r = run_nsx(three_level_nsx());
    const std::string expected =
        lines({"signature 69", "flags 0", "tag count 1", "version 0", "free page offset ffffffff", "file size 2400",
               "TAG LIST", "    tag 'NAME' header offset 400", "============================================",
               "TAG 'NAME' HEADER AT OFFSET 400", "signature 69", "tag flags 0", "root page offset 800",
               "key type 400 (character)", "key size 6", "unique 0 (not unique)", "descend 0 (ascending)",
               "FOR condition: none", "key expression: 'NAME'", "FOR expression: ''", STARS, "PAGE AT OFFSET 800",
               "page flags 1 (root branch)", "record number width 4", "NUM KEYS THIS PAGE 1", "LOWER CHILD PAGE c00",
               "", "    CHILD PAGE 1000", "    dbf rec num 3", "    key: 'JONES '", "", "", STARS,
               "PAGE AT OFFSET c00", "page flags 0 (branch)", "record number width 4", "NUM KEYS THIS PAGE 1",
               "LOWER CHILD PAGE 1400", "", "    CHILD PAGE 1800", "    dbf rec num 2", "    key: 'BROWN '", "", "",
               STARS, "PAGE AT OFFSET 1400", "page flags 2 (leaf)", "record number width 2", "NUM KEYS THIS PAGE 1",
               "free area offset f", "", "    dbf rec num 1", "    dup count 0", "    coding rle",
               "    key: 'ADAMS '", "", "", STARS, "PAGE AT OFFSET 1800", "page flags 2 (leaf)",
               "record number width 2", "NUM KEYS THIS PAGE 1", "free area offset b", "", "    dbf rec num 4",
               "    dup count 5", "    coding raw", "    key: 'BROWNE'", "", "", STARS, "PAGE AT OFFSET 1000",
               "page flags 0 (branch)", "record number width 4", "NUM KEYS THIS PAGE 1", "LOWER CHILD PAGE 1c00", "",
               "    CHILD PAGE 2000", "    dbf rec num 6", "    key: 'SMITH '", "", "", STARS, "PAGE AT OFFSET 1c00",
               "page flags 2 (leaf)", "record number width 2", "NUM KEYS THIS PAGE 1", "free area offset b", "",
               "    dbf rec num 5", "    dup count 5", "    coding raw", "    key: 'JONESY'", "", "", STARS,
               "PAGE AT OFFSET 2000", "page flags 2 (leaf)", "record number width 2", "NUM KEYS THIS PAGE 1",
               "free area offset b", "", "    dbf rec num 7", "    dup count 5", "    coding raw",
               "    key: 'SMITHS'", "", "", "Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE});
    EXPECT_EQ(r.output, expected);
    EXPECT_EQ(r.status, 0);
}

TEST(NsxReport, TagNamesOneTagInAnyCase) {
    const RunResult r = run_nsx(two_tags(), {"--tag", "born", "test.nsx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.find("TAG 'NAME' HEADER"), std::string::npos);
    EXPECT_NE(r.output.find("TAG 'BORN' HEADER AT OFFSET 1400\r\n"), std::string::npos);
    const RunResult none = run_nsx(two_tags(), {"--tag=CITY", "test.nsx"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.output, lines({"Error: test.nsx has no tag CITY; its tags: NAME, BORN",
                                  "Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE}));
}

struct NsxDamage {
    const char* name;
    NsxPageFields leaf;  // the root leaf of tag NAME, at 0x800
    std::string line;    // the line the walk stops with
};

class NsxReportDamage : public ::testing::TestWithParam<NsxDamage> {};

TEST_P(NsxReportDamage, EndsTheTagsWalkWithOneLine) {
    const NsxDamage& c = GetParam();
    NsxPageFields leaf = c.leaf;
    leaf.root = true;
    const Bytes bytes = NsxBuilder()
                            .tag({.name = "NAME", .header = 0x400, .root = 0x800, .key_size = 6})
                            .page(0x800, leaf)
                            .tag({.name = "NEXT", .header = 0xc00, .root = 0x1000, .key_size = 6})
                            .page(0x1000, {.root = true, .keys = {{1, "ADAMS"}}})
                            .bytes();
    const RunResult r = run_nsx(bytes);
    EXPECT_EQ(r.status, 1);
    const std::size_t at = r.output.find(c.line + "\r\n");
    ASSERT_NE(at, std::string::npos) << r.output;
    // The next tag is told all the same, and no credit line follows.
    EXPECT_NE(r.output.find("TAG 'NEXT' HEADER AT OFFSET c00\r\n", at), std::string::npos);
    EXPECT_EQ(r.output.find("Courtesy"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NsxReportDamage,
    ::testing::Values(
        NsxDamage{"FreeAreaPastTheKeys", {.keys = {{1, "ADAMS"}}, .free_area = 0x20},
                  "Error in page at offset 800: the keys end at f, not at the free area (20)"},
        NsxDamage{"KeyPastTheFreeArea", {.keys = {{1, "ADAMS"}}, .free_area = 0x9},
                  "Error in page at offset 800: key 0 runs past the free area"},
        NsxDamage{"RecordWidthZero", {.keys = {{1, "ADAMS"}}, .patch = {{1, 0}}},
                  "Error in page at offset 800: key 0 the record number width is not 1 to 4 bytes"},
        NsxDamage{"SizeBelowTheRecord", {.keys = {{1, "ADAMS"}}, .patch = {{8, 1}}},
                  "Error in page at offset 800: key 0 its size byte is below the record width plus one"},
        NsxDamage{"SharesBytesWithNoKeyBefore", {.keys = {{1, "ADAMS"}}, .patch = {{9, 2}}},
                  "Error in page at offset 800: key 0 it shares more bytes than the key before holds"},
        NsxDamage{"WholeCopyOfNoKey", {.keys = {{1, "ADAMS"}}, .patch = {{8, 3}}, },
                  "Error in page at offset 800: key 0 it shares more bytes than the key before holds"},
        NsxDamage{"RunOfNothing", {.keys = {{1, "AAAAB"}}, .patch = {{10, 0xFF}, {11, 0}}},
                  "Error in page at offset 800: key 0 a run-length code repeats no byte"},
        NsxDamage{"RunTooLong", {.keys = {{1, "AAAAB"}}, .patch = {{10, 0xFF}, {11, 9}}},
                  "Error in page at offset 800: key 0 its bytes decode to more than the key size"},
        NsxDamage{"RunCutShort", {.keys = {{1, "A"}}, .patch = {{10, 0xFF}}},
                  "Error in page at offset 800: key 0 a run-length code runs off its bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NsxReport, BranchDamageStopsAtThePage) {
    const Bytes past = NsxBuilder()
                           .tag({.name = "NAME", .header = 0x400, .root = 0x800, .key_size = 6})
                           .page(0x800, {.leaf = false, .root = true, .keys = {{2, "JONES", 0xc00}},
                                         .lower_child = 0xc00, .key_count = 200})
                           .bytes();
    EXPECT_NE(run_nsx(past).output.find("Error in page at offset 800: c8 keys run past the end of the page\r\n"),
              std::string::npos);
    const Bytes loop = NsxBuilder()
                           .tag({.name = "NAME", .header = 0x400, .root = 0x800, .key_size = 6})
                           .page(0x800, {.leaf = false, .root = true, .keys = {{2, "JONES", 0x800}},
                                         .lower_child = 0xc00})
                           .page(0xc00, {.keys = {{1, "ADAMS"}}})
                           .bytes();
    EXPECT_NE(run_nsx(loop).output.find("Error in page at offset 800: child page 800 is already on the path from the root\r\n"),
              std::string::npos);
    const Bytes odd = NsxBuilder()
                          .tag({.name = "NAME", .header = 0x400, .root = 0x800, .key_size = 6})
                          .page(0x800, {.leaf = false, .root = true, .keys = {{2, "JONES", 0xc01}},
                                        .lower_child = 0xc00})
                          .page(0xc00, {.keys = {{1, "ADAMS"}}})
                          .bytes();
    EXPECT_NE(run_nsx(odd).output.find("Error in page at offset 800: child page c01 is not at a page boundary\r\n"),
              std::string::npos);
}

// Record numbers of every width, each byte of them set, read in full and
// no further: one root leaf a tag, widths 1 to 4.
TEST(NsxReport, RecordNumbersOfEveryWidthAreReadWhole) {
    NsxBuilder b;
    const std::uint32_t records[] = {0xab, 0xabcd, 0xabcdef, 0x89abcdef};
    for (std::uint8_t width = 1; width <= 4; ++width) {
        const std::uint32_t header = 0x400 + 0x800 * (width - 1);
        b.tag({.name = "W" + std::to_string(width), .header = header, .root = header + 0x400, .key_size = 6});
        b.page(header + 0x400, {.root = true, .keys = {{records[width - 1], "ADAMS"}, {1, "BROWN"}},
                                .record_width = width});
    }
    for (int run = 0; run < 2; ++run) {
        const RunResult r = run_nsx(b.bytes(), {"test.nsx"}, run == 0 ? Delivery::in_blocks : Delivery::each_call);
        EXPECT_EQ(r.status, 0) << r.output;
        for (const char* line : {"    dbf rec num ab\r\n", "    dbf rec num abcd\r\n", "    dbf rec num abcdef\r\n",
                                 "    dbf rec num 89abcdef\r\n"}) {
            EXPECT_NE(r.output.find(line), std::string::npos) << line;
        }
    }
}

// A leaf whose keys run to the page's last bytes: five whole keys of 200
// bytes, then a whole copy whose one-byte record lies three bytes before
// the page's end, where no four bytes are left to read at once.
TEST(NsxReport, AKeyInThePagesLastBytesIsReadInside) {
    std::vector<NsxKey> keys;
    for (unsigned i = 0; i < 5; ++i) {
        std::string key(200, ' ');
        for (std::size_t j = 0; j < key.size(); ++j) key[j] = static_cast<char>('A' + (i + j * 7) % 26);
        keys.push_back({i + 1, key});
    }
    keys.push_back({0xab, keys.back().key});
    const Bytes bytes = NsxBuilder()
                            .tag({.key_size = 200})
                            .page(0x800, {.root = true, .keys = keys, .record_width = 1})
                            .bytes();
    for (int run = 0; run < 2; ++run) {
        const RunResult r = run_nsx(bytes, {"test.nsx"}, run == 0 ? Delivery::in_blocks : Delivery::each_call);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("free area offset 3ff\r\n"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("    dbf rec num ab\r\n    dup count c8\r\n    coding duplicate\r\n"),
                  std::string::npos)
            << r.output;
    }
}

// The keys a leaf of short keys decodes with the key in words, at the
// edges of the page: each report in blocks is the report line by line,
// and no byte outside the page is read (the sanitizers' build sees that).
void expect_in_blocks_as_line_by_line(const Bytes& bytes, const std::string& expected_line) {
    const RunResult in_blocks = run_nsx(bytes, {"test.nsx"}, Delivery::in_blocks);
    const RunResult line_by_line = run_nsx(bytes, {"test.nsx"}, Delivery::each_call);
    EXPECT_EQ(in_blocks.status, 0) << in_blocks.output;
    EXPECT_EQ(in_blocks.output, line_by_line.output);
    EXPECT_NE(in_blocks.output.find(expected_line), std::string::npos) << in_blocks.output;
}

// A leaf's first key shares 12 of its 14 bytes with the branch key before
// the leaf, more than lie in the page before its two stored bytes.
TEST(NsxReport, AFirstKeySharingMoreBytesThanLieBeforeItIsReadInside) {
    const Bytes bytes =
        NsxBuilder()
            .tag({.key_size = 14})
            .page(0x800, {.leaf = false, .root = true,
                          .keys = {{.record = 2, .key = "ABCDEFGHIJKLMN", .child = 0x1000}}, .lower_child = 0xc00})
            .page(0xc00, {.keys = {{1, "AAAAAAAAAAAAAA"}}, .record_width = 1})
            .page(0x1000, {.keys = {{3, "ABCDEFGHIJKLXY"}}, .key_before = "ABCDEFGHIJKLMN", .record_width = 1})
            .bytes();
    expect_in_blocks_as_line_by_line(bytes, "    dup count c\r\n    coding raw\r\n    key: 'ABCDEFGHIJKLXY'\r\n");
}

// Keys of 10 bytes, records of 4, to the page's very end: 63 keys sharing
// nothing, then one sharing 6 bytes whose 4 stored bytes are the page's
// last; its key's 16-byte window would run 6 bytes past the page.
TEST(NsxReport, AShortKeyInThePagesLastBytesIsReadInside) {
    std::vector<NsxKey> keys;
    for (unsigned i = 0; i < 63; ++i) keys.push_back({i + 1, std::string(1, static_cast<char>('A' + i)) + "123456789"});
    keys.push_back({64, keys.back().key.substr(0, 6) + "WXYZ"});
    const Bytes bytes = NsxBuilder()
                            .tag({.key_size = 10})
                            .page(0x800, {.root = true, .keys = keys, .record_width = 4})
                            .bytes();
    expect_in_blocks_as_line_by_line(bytes, "free area offset 400\r\n");
    expect_in_blocks_as_line_by_line(bytes, "    dbf rec num 40\r\n    dup count 6\r\n    coding raw\r\n    key: '"
                                            + keys.back().key + "'\r\n");
}

TEST(NsxReport, BytesOfAnotherFormatAreRefused) {
    Bytes bytes = two_tags();
    bytes[0] = 'x';
    const RunResult r = run_nsx(bytes);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.rfind("Error: test.nsx is not a SIx .nsx index: the signature is not 'i' or 'I'; its bytes look like ", 0), 0u)
        << r.output;
}

}  // namespace
}  // namespace keyrake::testing
