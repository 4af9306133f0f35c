// keyrake on FoxPro compact indexes built in code: the whole report of a
// compound file (its header, the tag directory, each tag's header and its
// nodes) byte for byte, one tag chosen by --tag, a single-tag .idx, numeric
// keys, and the one line each kind of damage ends the report with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cdx_builder.hpp"
#include "support/memory_files.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

RunResult run_cdx(const Bytes& bytes, std::vector<std::string_view> args = {"test.cdx"},
                  Delivery delivery = Delivery::in_blocks) {
    return run_with(bytes, args, delivery);
}

const std::string STARS = "********************************************";

std::string header(std::string_view root, std::string_view key_length, std::string_view options,
                   std::string_view expression, std::string_view descending = "0") {
    return lines({"root node offset " + std::string(root), "free node list 0", "version 0",
                  "key length " + std::string(key_length), "options " + std::string(options), "signature 1",
                  "descending " + std::string(descending), "key expression: '" + std::string(expression) + "'",
                  "FOR expression: ''"});
}

std::string node(std::string_view offset, std::string_view attributes, std::string_view count,
                 std::string_view left = "ffffffff", std::string_view right = "ffffffff") {
    return lines({STARS, "NODE AT OFFSET " + std::string(offset), "ATTRIBUTES " + std::string(attributes),
                  "NUM KEYS THIS NODE " + std::string(count), "LEFT SIBLING " + std::string(left),
                  "RIGHT SIBLING " + std::string(right), ""});
}

// A leaf head of the builder's widths: for keys of 4 to 7 bytes 18/3/3 in 3
// bytes; for 8 to 15 bytes (the directory's 10) 16/4/4.
std::string leaf_head(std::string_view free, bool wide = false) {
    if (wide) {
        return lines({"FREE BYTES " + std::string(free), "RECORD MASK ffff", "DUPLICATE MASK f", "TRAILING MASK f",
                      "RECORD BITS 10", "DUPLICATE BITS 4", "TRAILING BITS 4", "ENTRY BYTES 3", ""});
    }
    return lines({"FREE BYTES " + std::string(free), "RECORD MASK 3ffff", "DUPLICATE MASK 7", "TRAILING MASK 7",
                  "RECORD BITS 12", "DUPLICATE BITS 3", "TRAILING BITS 3", "ENTRY BYTES 3", ""});
}

std::string entry(std::string_view record, std::string_view dup, std::string_view trail, std::string_view key) {
    return lines({"    dbf rec num " + std::string(record), "    duplicates " + std::string(dup),
                  "    trailing " + std::string(trail), "    key: '" + std::string(key) + "'", ""});
}

std::string tag_entry(std::string_view offset, std::string_view dup, std::string_view trail, std::string_view name) {
    return lines({"    tag header offset " + std::string(offset), "    duplicates " + std::string(dup),
                  "    trailing " + std::string(trail), "    tag name: '" + std::string(name) + "'", ""});
}

std::string interior(std::string_view key, std::string_view record, std::string_view child) {
    return lines({"    key: '" + std::string(key) + "'", "    dbf rec num " + std::string(record),
                  "    CHILD NODE " + std::string(child), ""});
}

const std::string DIRECTORY_HEADER = header("400", "a", "e0: compact compound structure", "");

CdxTagFields names(std::vector<CdxKeyFields> keys, std::size_t per_leaf = 0) {
    return CdxTagFields{.name = "NAME", .key_length = 6, .key_expression = "NAME", .keys = std::move(keys),
                        .keys_per_leaf = per_leaf};
}

TEST(CdxReport, ACompoundFileIsToldDirectoryFirstThenEachTagDepthFirst) {
    // Two leaves under an interior root; ALPHA and ALTO share "AL".
    const Bytes bytes = CdxBuilder()
                            .tag(names({{"ALPHA", 2}, {"ALTO", 1}, {"BRAVO", 3}}, 2))
                            .tag(CdxTagFields{.name = "ID", .key_length = 4, .key_expression = "ID",
                                              .keys = {{"7", 3}}})
                            .compound();
    const RunResult r = run_cdx(bytes);
    EXPECT_EQ(r.status, 0);
    // Directory: ID (its header at 0x1000, after NAME's header, two leaves
    // and root) sorts before NAME (at 0x600). Free bytes: 512 less the head,
    // the entry table (3 bytes an entry) and the stored bytes.
    EXPECT_EQ(r.output, DIRECTORY_HEADER + lines({STARS, "TAG DIRECTORY"}) + node("400", "3: root leaf", "2") +
                            leaf_head("1dc", true) + tag_entry("1000", "0", "8", "ID        ") +
                            tag_entry("600", "0", "6", "NAME      ") + lines({STARS, "TAG 'ID' HEADER AT OFFSET 1000"}) +
                            header("1400", "4", "60: compact compound", "ID") + node("1400", "3: root leaf", "1") +
                            leaf_head("1e4") + entry("3", "0", "3", "7   ") +
                            lines({STARS, "TAG 'NAME' HEADER AT OFFSET 600"}) +
                            header("e00", "6", "60: compact compound", "NAME") + node("e00", "1: root", "2") +
                            interior("ALTO  ", "1", "a00") + interior("BRAVO ", "3", "c00") +
                            node("a00", "2: leaf", "2", "ffffffff", "c00") + leaf_head("1db") +
                            entry("2", "0", "1", "ALPHA ") + entry("1", "2", "2", "ALTO  ") +
                            node("c00", "2: leaf", "1", "a00", "ffffffff") + leaf_head("1e0") +
                            entry("3", "0", "1", "BRAVO ") + CREDIT);
}

TEST(CdxReport, ATerminalGetsTheSameBytes) {
    const Bytes bytes = CdxBuilder().tag(names({{"ALPHA", 2}, {"ALTO", 1}, {"BRAVO", 3}}, 2)).compound();
    EXPECT_EQ(run_cdx(bytes, {"test.cdx"}, Delivery::each_call).output, run_cdx(bytes).output);
}

TEST(CdxReport, TagChoosesOneTagAfterTheDirectory) {
    const Bytes bytes = CdxBuilder()
                            .tag(names({{"ALPHA", 1}}))
                            .tag(CdxTagFields{.name = "ID", .key_length = 4, .key_expression = "ID", .keys = {{"7", 1}}})
                            .compound();
    const RunResult all = run_cdx(bytes);
    const RunResult one = run_cdx(bytes, {"--tag", "id", "test.cdx"});
    EXPECT_EQ(one.status, 0);
    const std::size_t id = all.output.find(STARS + "\r\nTAG 'ID'");
    const std::size_t name = all.output.find(STARS + "\r\nTAG 'NAME'");
    ASSERT_NE(id, std::string::npos);
    ASSERT_NE(name, std::string::npos);
    // The file's header, the directory and tag ID: all that comes before NAME.
    EXPECT_EQ(one.output, all.output.substr(0, name) + CREDIT);
    const RunResult none = run_cdx(bytes, {"--tag=ZIP", "test.cdx"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.output, "Error: test.cdx has no tag ZIP; its tags: ID, NAME\r\n" + CREDIT);
}

TEST(CdxReport, ASingleTagIdxIsItsHeaderAndItsTree) {
    const Bytes bytes = CdxBuilder().tag(names({{"ALPHA", 2}, {"ALPHA", 5}})).single();
    const RunResult r = run_cdx(bytes, {"test.idx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, header("400", "6", "20: compact", "NAME") + node("400", "3: root leaf", "2") +
                            leaf_head("1dd") + entry("2", "0", "1", "ALPHA ") + entry("5", "6", "0", "ALPHA ") +
                            CREDIT);
}

TEST(CdxReport, NumericKeysShowTheirBytesAndTheirNumber) {
    // 1.5 as the ordered double: 3f f8 00.. with the sign bit set.
    const std::string one_and_half("\xbf\xf8\x00\x00\x00\x00\x00\x00", 8);
    const Bytes bytes = CdxBuilder()
                            .tag(CdxTagFields{.name = "AMOUNT", .key_length = 8, .key_expression = "AMOUNT",
                                              .fill = '\0', .keys = {{one_and_half, 1}}})
                            .single();
    const RunResult r = run_cdx(bytes, {"test.idx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("    trailing 6\r\n    key hex: bff8000000000000\r\n    number: 1.500000e+000\r\n\r\n"),
              std::string::npos)
        << r.output;
}

void poke16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void poke32be(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

struct DamageCase {
    const char* name;
    void (*damage)(Bytes&);
    const char* last_line;  // before the credit line: the report's one line of damage
};

// The NAME tag of three keys in two leaves: its root at 0xe00, leaves at 0xa00 and 0xc00.
Bytes two_leaves() { return CdxBuilder().tag(names({{"ALPHA", 2}, {"ALTO", 1}, {"BRAVO", 3}}, 2)).compound(); }

class CdxDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(CdxDamage, EndsTheReportWithOneLine) {
    Bytes bytes = two_leaves();
    GetParam().damage(bytes);
    const RunResult r = run_cdx(bytes);
    EXPECT_EQ(r.status, 1);
    const std::string last = std::string(GetParam().last_line) + "\r\n";
    ASSERT_GE(r.output.size(), last.size());
    EXPECT_EQ(r.output.substr(r.output.size() - last.size()), last) << r.output;
    EXPECT_EQ(r.output.find("Error"), r.output.size() - last.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CdxDamage,
    ::testing::Values(
        DamageCase{"ChildOffTheBoundary", [](Bytes& b) { poke32be(b, 0xe00 + 12 + 6 + 4, 0xa01); },
                   "Error in node at offset e00: child node a01 is not at a node boundary"},
        DamageCase{"ChildPastTheEnd", [](Bytes& b) { poke32be(b, 0xe00 + 12 + 6 + 4, 0x10000); },
                   "Error reading node at offset 10000"},
        DamageCase{"ALoop", [](Bytes& b) { poke32be(b, 0xe00 + 12 + 6 + 4, 0xe00); },
                   "Error in node at offset e00: child node e00 is already on the path from the root"},
        DamageCase{"TooManyInteriorEntries", [](Bytes& b) { poke16(b, 0xe00 + 2, 40); },
                   "Error in node at offset e00: 28 keys are more than a node holds (23)"},
        DamageCase{"BitWidthsThatMakeNoEntry", [](Bytes& b) { b[0xa00 + 20] = 15; },
                   "Error in node at offset a00: entry 0: the bit widths of its entries do not add up to the "
                   "entry's bytes"},
        DamageCase{"AnEntryTablePastTheNode", [](Bytes& b) { poke16(b, 0xa00 + 2, 200); },
                   "Error in node at offset a00: entry 0: its entry table runs past the end of the node"},
        DamageCase{"CountsLongerThanTheKey", [](Bytes& b) { b[0xa00 + 24 + 3 + 2] = 0x77; },
                   "Error in node at offset a00: entry 1: the duplicate and trailing counts exceed the key length"},
        DamageCase{"AFirstEntryWithDuplicates", [](Bytes& b) { b[0xa00 + 24 + 2] = 0x12; },
                   "Error in node at offset a00: entry 0: its first entry takes bytes from a key before it"},
        DamageCase{"KeysIntoTheEntryTable", [](Bytes& b) { poke16(b, 0xa00 + 2, 150); },
                   "Error in node at offset a00: entry 7: the stored key bytes reach into the entry table"},
        DamageCase{"ATagHeaderPastTheEnd", [](Bytes& b) { b[0x400 + 24] = 0x00; b[0x400 + 25] = 0x80; },
                   "Error reading the tag header at offset 8000"},
        DamageCase{"ATagHeaderThatIsNone", [](Bytes& b) { b[0x600 + 14] = 0; },
                   "Error in the tag header at offset 600: the compact bit of its options is clear"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CdxReport, BytesOfNoCompactIndexAreRefused) {
    Bytes bytes = two_leaves();
    bytes[14] = 0;  // no compact bit
    const RunResult r = run_cdx(bytes);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Error: test.cdx is not a FoxPro compact index: the compact bit of its options is clear; its "
                        "bytes look like no index keyrake reads\r\n" +
                            CREDIT);
}

}  // namespace
}  // namespace keyrake::testing
