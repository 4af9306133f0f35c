// keyrake on non-compact .idx files (FoxBASE, FoxPro 2.0) built in code:
// the whole report of a two-level tree byte for byte, and the one line each
// kind of damage ends the report with. No real file of this form was at
// hand; the layout is the one Microsoft's help documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/idx_classic_builder.hpp"
#include "support/memory_files.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

RunResult run_idx(const Bytes& bytes, std::vector<std::string_view> args = {"test.idx"}) {
    MemoryFileSystem files(bytes);
    StringSink sink;
    const int status = run(args, files, sink, Delivery::in_blocks);
    return {status, sink.text};
}

std::string lines(std::initializer_list<std::string_view> each) {
    std::string text;
    for (const std::string_view line : each) text.append(line).append("\r\n");
    return text;
}

const std::string STARS = "********************************************";

std::string node(std::string_view offset, std::string_view attributes, std::string_view count,
                 std::string_view left = "ffffffff", std::string_view right = "ffffffff") {
    return lines({STARS, "NODE AT OFFSET " + std::string(offset), "ATTRIBUTES " + std::string(attributes),
                  "NUM KEYS THIS NODE " + std::string(count), "LEFT SIBLING " + std::string(left),
                  "RIGHT SIBLING " + std::string(right), ""});
}

std::string leaf_entry(std::string_view record, std::string_view key) {
    return lines({"    dbf rec num " + std::string(record), "    key: '" + std::string(key) + "'", ""});
}

std::string child_entry(std::string_view child, std::string_view key) {
    return lines({"    CHILD NODE " + std::string(child), "    key: '" + std::string(key) + "'", ""});
}

// A root over two leaves: ALPHA 3, BRAVO 1 | CHARLY 2, DELTA 4. Each root
// entry holds its child's last key.
ClassicIdxLayout two_levels() {
    return ClassicIdxLayout{
        .key_length = 6,
        .options = 0x01,
        .key_expression = "NAME",
        .for_expression = "AGE > 1",
        .root = 512,
        .nodes = {
            ClassicNodeLayout{.attributes = 1, .entries = {{"BRAVO", 1024}, {"DELTA", 1536}}},
            ClassicNodeLayout{.attributes = 2, .right = 1536, .entries = {{"ALPHA", 3}, {"BRAVO", 1}}},
            ClassicNodeLayout{.attributes = 2, .left = 1024, .entries = {{"CHARLY", 2}, {"DELTA", 4}}},
        },
    };
}

TEST(IdxClassicReport, TheHeaderThenTheNodesDepthFirst) {
    const RunResult r = run_idx(two_levels().build());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output,
              lines({"root node offset 200", "free node list ffffffff", "end of file 800", "key length 6",
                     "options 1: unique", "signature 0", "key expression: 'NAME'", "FOR expression: 'AGE > 1'"}) +
                  node("200", "1: root", "2") + child_entry("400", "BRAVO ") + child_entry("600", "DELTA ") +
                  node("400", "2: leaf", "2", "ffffffff", "600") + leaf_entry("3", "ALPHA ") +
                  leaf_entry("1", "BRAVO ") + node("600", "2: leaf", "2", "400", "ffffffff") +
                  leaf_entry("2", "CHARLY") + leaf_entry("4", "DELTA ") + CREDIT);
}

TEST(IdxClassicReport, AOneNodeTreeIsARootLeaf) {
    ClassicIdxLayout layout{.key_length = 4, .key_expression = "CODE",
                        .nodes = {ClassicNodeLayout{.attributes = 3, .entries = {{"AB", 0x01020304}}}}};
    const RunResult r = run_idx(layout.build());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, lines({"root node offset 200", "free node list ffffffff", "end of file 400",
                               "key length 4", "options 0: none", "signature 0", "key expression: 'CODE'",
                               "FOR expression: ''"}) +
                            node("200", "3: root leaf", "1") + leaf_entry("1020304", "AB  ") + CREDIT);
}

struct Damage {
    const char* name;
    void (*harm)(ClassicIdxLayout&);
    const char* last_line;
};

const Damage DAMAGE[] = {
    {"too many keys", [](ClassicIdxLayout& s) { s.nodes[1].key_count_override = 51; },
     "Error in node at offset 400: 33 keys are more than a node holds (32)"},
    {"child off a node boundary", [](ClassicIdxLayout& s) { s.nodes[0].entries[1].pointer = 1537; },
     "Error in node at offset 200: child node 601 is not at a node boundary"},
    {"child past the end", [](ClassicIdxLayout& s) { s.nodes[0].entries[1].pointer = 4096; },
     "Error reading node at offset 1000"},
    {"child is the root", [](ClassicIdxLayout& s) { s.nodes[0].entries[1].pointer = 512; },
     "Error in node at offset 200: child node 200 is already on the path from the root"},
};

TEST(IdxClassicReport, DamageEndsTheReportWithOneLine) {
    for (const Damage& d : DAMAGE) {
        SCOPED_TRACE(d.name);
        ClassicIdxLayout layout = two_levels();
        d.harm(layout);
        const RunResult r = run_idx(layout.build());
        EXPECT_NE(r.status, 0);
        const std::string tail = std::string(d.last_line) + "\r\n";
        ASSERT_GE(r.output.size(), tail.size()) << r.output;
        EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail) << r.output;
    }
}

TEST(IdxClassicReport, HeadersThatAreNotThisFormSaySo) {
    ClassicIdxLayout layout = two_levels();
    layout.root = 100;
    const RunResult r = run_idx(layout.build());
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.output.rfind("Error: test.idx is not a FoxPro compact index: the root is not a node", 0), 0u)
        << r.output;
}

TEST(IdxClassicReport, UnderAnotherNameItsBytesAreKnown) {
    const RunResult r = run_idx(two_levels().build(), {"test.cdx"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.output.rfind("Error: test.cdx is not a FoxPro compact index: the compact bit of its options is "
                             "clear; its bytes look like a FoxPro .idx index\r\n",
                             0),
              0u)
        << r.output;
}

}  // namespace
}  // namespace keyrake::testing
