// keyrake-check on non-compact .idx files built in code, with and without
// a table built in code: the tree's invariants (sibling links, interior keys
// that bound their children, key counts, one leaf depth, loops) and keys as
// FoxPro stores them (characters as bytes, numbers as ordered doubles).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index_check/check_run.hpp"
#include "support/cdx_builder.hpp"
#include "support/idx_classic_builder.hpp"
#include "support/memory_files.hpp"
#include "support/memory_tables.hpp"
#include "support/table_builder.hpp"

namespace keyrake::testing {
namespace {

Bytes people() { return name_amount_table(); }

std::vector<std::string> kinds(const std::string& json) {
    std::vector<std::string> found;
    const std::string lead = "{\"finding\": \"";
    for (std::size_t at = 0; (at = json.find(lead, at)) != std::string::npos; at += lead.size()) {
        found.push_back(json.substr(at + lead.size(), json.find('"', at + lead.size()) - at - lead.size()));
    }
    return found;
}

// NAME: a root at 0x200 over leaves 0x400 (Adams 4, Brown 3) and 0x600
// (Jones 2, Smith 1); each root entry holds its child's last key.
ClassicIdxLayout by_name() {
    return ClassicIdxLayout{
        .key_length = 10,
        .key_expression = "NAME",
        .nodes = {
            ClassicNodeLayout{.attributes = 1, .entries = {{"Brown", 0x400}, {"Smith", 0x600}}},
            ClassicNodeLayout{.attributes = 2, .right = 0x600, .entries = {{"Adams", 4}, {"Brown", 3}}},
            ClassicNodeLayout{.attributes = 2, .left = 0x400, .entries = {{"Jones", 2}, {"Smith", 1}}},
        },
    };
}

ClassicIdxLayout by_amount() {
    return ClassicIdxLayout{
        .key_length = 8,
        .key_expression = "AMOUNT",
        .nodes = {ClassicNodeLayout{.attributes = 3,
                                  .entries = {{ordered_number(-2.5), 2}, {ordered_number(0), 3}, {ordered_number(7), 4},
                                              {ordered_number(123.45), 1}}}},
    };
}

template <typename Change>
Bytes with(ClassicIdxLayout layout, Change change) {
    change(layout);
    return layout.build();
}

struct ClassicCase {
    const char* name;
    Bytes index;
    bool with_table;
    std::vector<std::string> kinds;
    int status;
};

class IdxClassicCheck : public ::testing::TestWithParam<ClassicCase> {};

TEST_P(IdxClassicCheck, FindsWhatTheIndexHolds) {
    const ClassicCase& c = GetParam();
    std::vector<std::string> args = {"--json", "test.idx"};
    if (c.with_table) args.push_back("test.dbf");
    const CheckResult r = check_with(args, c.index, c.with_table ? std::optional<Bytes>(people()) : std::nullopt);
    EXPECT_EQ(kinds(r.out), c.kinds) << r.out << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
}

const std::vector<std::string> NONE = {};

INSTANTIATE_TEST_SUITE_P(
    Cases, IdxClassicCheck,
    ::testing::Values(
        ClassicCase{"TwoLeavesAgainstTheTable", by_name().build(), true, NONE, 0},
        ClassicCase{"NumbersAsOrderedDoubles", by_amount().build(), true, NONE, 0},
        ClassicCase{"ANumberWrong", with(by_amount(), [](ClassicIdxLayout& s) { s.nodes[0].entries[2].key = ordered_number(8); }), true, {"key_mismatch"}, 1},
        ClassicCase{"AWrongKey", with(by_name(), [](ClassicIdxLayout& s) { s.nodes[2].entries[0].key = "Jonas"; }), true, {"key_mismatch"}, 1},
        ClassicCase{"AKeyAboveItsParentsKey", with(by_name(), [](ClassicIdxLayout& s) { s.nodes[0].entries[0].key = "Able"; }), false, {"key_range", "key_range"}, 1},
        ClassicCase{"AKeyAboveTheLastEntrysKey", with(by_name(), [](ClassicIdxLayout& s) { s.nodes[0].entries[1].key = "Jones"; }), false, {"key_range"}, 1},
        ClassicCase{"ARightLinkThatSkips", with(by_name(), [](ClassicIdxLayout& s) { s.nodes[1].right = 0xFFFFFFFF; }), false, {"sibling_link"}, 1},
        ClassicCase{"ALeftLinkThatIsWrong", with(by_name(), [](ClassicIdxLayout& s) { s.nodes[2].left = 0x200; }), false, {"sibling_link"}, 1},
        ClassicCase{"TheLastNodeLinksOn", with(by_name(), [](ClassicIdxLayout& s) { s.nodes[2].right = 0x400; }), false, {"sibling_link"}, 1},
        ClassicCase{"TooManyKeys", with(by_name(), [](ClassicIdxLayout& s) { s.nodes[1].key_count_override = 40; }), false, {"key_count"}, 1},
        // The leaf 0x600 is never reached, so the link to it is told too.
        ClassicCase{"AChildThatIsTheRoot", with(by_name(), [](ClassicIdxLayout& s) { s.nodes[0].entries[1].pointer = 0x200; }), false, {"child_on_path", "sibling_link"}, 1},
        // Equal to the bound the root sets, and a duplicate: both are told.
        ClassicCase{"ADuplicateInAUniqueIndex", with(by_name(), [](ClassicIdxLayout& s) { s.options = 0x01; s.nodes[2].entries[0].key = "Brown"; }), false, {"key_range", "duplicate_key"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The look at the options and the check share one open: a pipe is read
// once, so a second open would find it empty.
TEST(IdxClassicCheckText, BothFormsOpenTheFileOnce) {
    for (const Bytes& index : {by_name().build(), CdxBuilder().tag(CdxTagFields{.keys = {{"Adams", 4}}}).single()}) {
        MemoryFileSystem indexes(index);
        MemoryTableSystem tables;
        StringSink out, err;
        const std::string_view args[] = {"test.idx"};
        EXPECT_EQ(check::run_check(args, indexes, tables, out, err), 0) << out.text << err.text;
        EXPECT_EQ(indexes.opened.size(), 1u);
    }
}

TEST(IdxClassicCheckText, TheSummaryNamesTheFile) {
    const CheckResult r = check_with({"test.idx", "test.dbf"}, by_name().build(), people());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("test.idx against test.dbf: ", 0), 0u) << r.out;
}

}  // namespace
}  // namespace keyrake::testing
