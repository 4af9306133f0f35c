// keyrake-check on dBASE IV .mdx files built in code: each invariant of a
// tag's tree, branch keys as bounds from above, BCD numbers against the
// table's values (dBASE's digit count and the significant one), descending
// and unique tags, the tag table's threads; and the real files, sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/mdx_builder.hpp"
#include "support/memory_tables.hpp"
#include "support/table_builder.hpp"

namespace keyrake::testing {
namespace {

Bytes people() { return name_amount_table(); }

MdxTagFields name_tag(std::uint8_t format = 0x10) {
    return {.name = "NAME", .header_page = 4, .root = 6, .key_format = format};
}
MdxTagFields amount_tag() {
    return {.name = "AMOUNT", .header_page = 4, .root = 6, .key_type = 'N', .key_length = 12, .expression = "AMOUNT"};
}

std::vector<MdxItemFields> names(std::vector<std::pair<std::uint32_t, std::string>> items) {
    std::vector<MdxItemFields> out;
    for (auto& [record, text] : items) out.push_back({record, padded_key(text, 10)});
    return out;
}

Bytes one_leaf(std::vector<std::pair<std::uint32_t, std::string>> items, std::uint8_t format = 0x10) {
    return MdxBuilder({name_tag(format)}).block(6, 0, names(std::move(items))).bytes();
}

// Two levels: the branch's key is the last key of its first child.
Bytes two_levels(std::string branch_key, std::string left_last = "Brown") {
    return MdxBuilder({name_tag()})
        .block(6, 0, names({{8, branch_key}}), 10)
        .block(8, 0, names({{4, "Adams"}, {3, left_last}}))
        .block(10, 0, names({{2, "Jones"}, {1, "Smith"}}))
        .bytes();
}

Bytes amounts(std::uint8_t count, std::string jones = "-2.50") {
    return MdxBuilder({amount_tag()})
        .block(6, 0, {{2, bcd_key(jones, count)}, {3, bcd_key("0", count)}, {4, bcd_key("7", count)},
                      {1, bcd_key("123.45", count)}})
        .bytes();
}

using MdxCheckCase = CheckCase;

class MdxCheck : public ::testing::TestWithParam<MdxCheckCase> {};

TEST_P(MdxCheck, FindsWhatTheFileHolds) {
    const MdxCheckCase& c = GetParam();
    const CheckResult r = check_json_on("mdx", c.index, c.with_table ? std::optional<Bytes>(people()) : std::nullopt);
    EXPECT_EQ(finding_kinds(r.out), c.kinds) << r.out << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
}

const std::vector<std::string> NONE = {};

INSTANTIATE_TEST_SUITE_P(
    Cases, MdxCheck,
    ::testing::Values(
        MdxCheckCase{"CharacterKeys", one_leaf({{4, "Adams"}, {3, "Brown"}, {2, "Jones"}, {1, "Smith"}}), true, NONE, 0},
        MdxCheckCase{"AWrongKey", one_leaf({{4, "Adams"}, {3, "Brown"}, {2, "Jonas"}, {1, "Smith"}}), true, {"key_mismatch"}, 1},
        MdxCheckCase{"ARecordMissing", one_leaf({{4, "Adams"}, {3, "Brown"}, {1, "Smith"}}), true, {"record_missing"}, 1},
        MdxCheckCase{"TwoLevels", two_levels("Brown"), true, NONE, 0},
        // The branch key bounds its child from above: a leaf key above it is out of range.
        MdxCheckCase{"ALeafKeyAboveItsBranchKey", two_levels("Brown", "Carter"), false, {"key_range"}, 1},
        MdxCheckCase{"ARightLeafKeyBelowTheBranchKey", two_levels("Karl"), false, {"key_range"}, 1},
        MdxCheckCase{"NumbersAsDbaseWritesThem", amounts(10), true, NONE, 0},
        MdxCheckCase{"NumbersWithTheSignificantCount", amounts(3), true, NONE, 0},
        MdxCheckCase{"ADoubleWrittenOutInDecimal", amounts(16, "-2.499999999999999"), true, NONE, 0},
        MdxCheckCase{"AWrongNumber", amounts(10, "-2.51"), true, {"key_mismatch"}, 1},
        MdxCheckCase{"NumbersOutOfOrder", MdxBuilder({amount_tag()}).block(6, 0, {{1, bcd_key("7", 1)}, {2, bcd_key("-2.5", 2)}}).bytes(), false, {"key_order"}, 1},
        MdxCheckCase{"Descending", one_leaf({{1, "Smith"}, {2, "Jones"}, {3, "Brown"}, {4, "Adams"}}, 0x18), true, NONE, 0},
        MdxCheckCase{"AscendingInADescendingTag", one_leaf({{4, "Adams"}, {3, "Brown"}}, 0x18), false, {"key_order"}, 1},
        MdxCheckCase{"ADuplicateInAUniqueTag", one_leaf({{1, "Same"}, {2, "Same"}}, 0x50), false, {"duplicate_key"}, 1},
        MdxCheckCase{"RecordZero", one_leaf({{0, "A"}}), false, {"record_zero"}, 1},
        MdxCheckCase{"TooManyKeys", MdxBuilder({name_tag()}).block(6, 0, names({{1, "A"}}), 0, 200).bytes(), false, {"key_count"}, 1},
        MdxCheckCase{"AChildOffABlock", MdxBuilder({name_tag()}).block(6, 0, names({{7, "A"}}), 9).bytes(), false, {"child_not_a_page", "child_not_a_page"}, 1},
        MdxCheckCase{"ALoop", MdxBuilder({name_tag()}).block(6, 0, names({{6, "A"}}), 6).bytes(), false, {"child_on_path", "child_on_path"}, 1},
        MdxCheckCase{"AChildPastTheEnd", MdxBuilder({name_tag()}).block(6, 0, names({{40, "A"}}), 42).bytes(), false, {"page_unreadable", "page_unreadable"}, 1},
        MdxCheckCase{"ABranchWithAZeroChild", MdxBuilder({name_tag()}).block(6, 0, names({{0, "A"}}), 8).block(8, 0, names({{1, "B"}})).bytes(), false, {"mixed_page", "unreached_pages"}, 1},
        MdxCheckCase{"LeavesAtTwoDepths", MdxBuilder({name_tag()}).block(6, 0, names({{8, "B"}}), 10).block(8, 0, names({{10, "A"}}), 12).block(10, 0, names({{1, "C"}})).block(12, 0, names({{2, "A"}})).bytes(), false, {"key_range", "page_shared"}, 1}),
    [](const ::testing::TestParamInfo<MdxCheckCase>& info) { return std::string(info.param.name); });

// Two tags: the threads of TEST.MDX's kind (the second the first's right child).
Bytes two_tags(std::uint8_t left1, std::uint8_t right1, std::uint8_t back2) {
    MdxTagFields first = name_tag();
    first.name = "ALPHA";
    first.left = left1;
    first.right = right1;
    MdxTagFields second = name_tag();
    second.name = "BETA";
    second.header_page = 8;
    second.root = 10;
    second.back = back2;
    return MdxBuilder({first, second})
        .block(6, 0, names({{4, "Adams"}, {3, "Brown"}, {2, "Jones"}, {1, "Smith"}}))
        .block(10, 1, names({{4, "Adams"}, {3, "Brown"}, {2, "Jones"}, {1, "Smith"}}))
        .bytes();
}

TEST(MdxThreads, ATreeOfNamesIsSound) {
    const CheckResult r = check_with({"--json", "test.mdx", "test.dbf"}, two_tags(0, 2, 1), people());
    EXPECT_EQ(finding_kinds(r.out), NONE) << r.out;
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"tags\": [{\"tag\": \"ALPHA\""), std::string::npos) << r.out;
}

TEST(MdxThreads, NoThreadsAtAllIsANote) {
    const CheckResult r = check_with({"--json", "test.mdx"}, two_tags(0, 0, 0), std::nullopt);
    EXPECT_EQ(finding_kinds(r.out), std::vector<std::string>{"tag_threads_absent"}) << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST(MdxThreads, ANameOnTheWrongSideIsDamage) {
    // BETA as ALPHA's left child: a name above its parent's on the left.
    const CheckResult r = check_with({"--json", "test.mdx"}, two_tags(2, 0, 1), std::nullopt);
    EXPECT_EQ(finding_kinds(r.out), std::vector<std::string>{"tag_threads"}) << r.out;
    EXPECT_EQ(r.status, 1);
}

TEST(MdxThreads, ABackThreadThatIsNotTheParentIsDamage) {
    const CheckResult r = check_with({"--json", "test.mdx"}, two_tags(0, 2, 2), std::nullopt);
    EXPECT_EQ(finding_kinds(r.out), (std::vector<std::string>{"tag_threads", "tag_threads"})) << r.out;
    EXPECT_EQ(r.status, 1);
}

TEST(MdxTags, OneTagChosenAndAnUnknownOneRefused) {
    const CheckResult one = check_with({"--json", "--tag=beta", "test.mdx"}, two_tags(0, 2, 1), std::nullopt);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("\"tags\": [{\"tag\": \"BETA\""), std::string::npos) << one.out;
    const CheckResult none = check_with({"--tag=GAMMA", "test.mdx"}, two_tags(0, 2, 1), std::nullopt);
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("its tags: ALPHA, BETA"), std::string::npos) << none.err;
}

// Blocks no tag reaches are one note for the file, after the last tag.
TEST(MdxTags, StaleBlocksAreOneNote) {
    Bytes index = two_tags(0, 2, 1);
    index.resize(index.size() + 4 * 512, 0);  // two stale blocks past the last
    const CheckResult r = check_with({"--json", "test.mdx"}, index, std::nullopt);
    EXPECT_EQ(finding_kinds(r.out), std::vector<std::string>{"unreached_pages"}) << r.out;
    // Two blocks of two pages each, told for the file: no tag's finding.
    EXPECT_NE(r.out.find("{\"finding\": \"unreached_pages\", \"count\": 4}"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
    const CheckResult text = check_with({"test.mdx"}, index, std::nullopt);
    EXPECT_NE(text.out.find("\nnote: 4 pages of the index are reached by no pointer"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("tag BETA: note"), std::string::npos) << text.out;
}

// A tag whose header cannot be one leaves its tree unwalked: its blocks are
// no stale pages, so no count is told.
TEST(MdxTags, ATagNotWalkedCountsNoStaleBlocks) {
    MdxTagFields first = name_tag();
    first.name = "ALPHA";
    first.right = 2;
    MdxTagFields second = name_tag();
    second.name = "BETA";
    second.header_page = 8;
    second.root = 10;
    second.back = 1;
    second.key_length = 0;
    Bytes index = MdxBuilder({first, second})
                      .block(6, 0, names({{4, "Adams"}, {3, "Brown"}, {2, "Jones"}, {1, "Smith"}}))
                      .block(10, 0, names({{1, "A"}}))
                      .bytes();
    index.resize(index.size() + 4 * 512, 0);
    const CheckResult r = check_with({"--json", "test.mdx"}, index, std::nullopt);
    EXPECT_EQ(finding_kinds(r.out), std::vector<std::string>{"key_length"}) << r.out;
    EXPECT_EQ(r.status, 1);
}

// Tags whose trees share blocks: one finding for each tag after the first,
// in words too, and the file's kinds past the older ones in the text form.
TEST(MdxTags, TwoTagsOfOneTreeShareItsBlocks) {
    MdxTagFields first = name_tag();
    first.name = "ALPHA";
    MdxTagFields second = name_tag();
    second.name = "BETA";
    second.header_page = 8;
    const Bytes index = MdxBuilder({first, second})
                            .block(6, 0, names({{8 + 2, "B"}}), 12)
                            .block(10, 0, names({{1, "A"}, {2, "B"}}))
                            .block(12, 0, names({{3, "C"}, {4, "D"}}))
                            .bytes();
    const CheckResult r = check_with({"--json", "test.mdx"}, index, std::nullopt);
    EXPECT_EQ(finding_kinds(r.out), (std::vector<std::string>{"tag_threads_absent", "tag_blocks_shared"})) << r.out;
    EXPECT_NE(r.out.find("{\"finding\": \"tag_blocks_shared\", \"tag\": \"BETA\", \"page\": 6, \"count\": 3}"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
    const CheckResult text = check_with({"test.mdx"}, index, std::nullopt);
    EXPECT_EQ(text.out,
              "test.mdx, the index alone: damage found\n"
              "note: every thread of the tag table is 0: its 2 tags keep no tree of names (dBASE keeps one; some other "
              "writers do not)\n"
              "tag BETA: 3 blocks of the tag's tree, the first page 0x6, are also another tag's (its tree or its header)\n"
              "tag ALPHA: NAME; 3 pages, 4 entries\n"
              "tag BETA: NAME; 3 pages, 4 entries\n"
              "totals: 6 pages, 8 entries; damage 1, notes 1\n"
              "what to do: rebuild the index from its table (REINDEX in dBASE IV)\n");
}

// One tag's walk leaves the other's blocks unreached: no count is told.
TEST(MdxTags, OneTagAloneCountsNoStaleBlocks) {
    Bytes index = two_tags(0, 2, 1);
    index.resize(index.size() + 4 * 512, 0);
    for (const char* tag : {"--tag=ALPHA", "--tag=BETA"}) {
        const CheckResult r = check_with({"--json", tag, "test.mdx"}, index, std::nullopt);
        EXPECT_EQ(finding_kinds(r.out), NONE) << tag << r.out;
        EXPECT_EQ(r.status, 0) << tag;
    }
}

const std::string CORPUS = KEYRAKE_CORPUS_XBASE_DIR;

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MdxCorpus, TheRealFilesAreSoundAgainstTheirTables) {
    const std::pair<const char*, const char*> pairs[] = {
        {"vcatafesta_sci/test3.mdx", "vcatafesta_sci/test3.dbf"},
        {"idataconnect_jdbfdriver/TEST.MDX", "idataconnect_jdbfdriver/TEST.DBF"},
    };
    std::error_code error;
    if (!std::filesystem::is_directory(CORPUS, error)) GTEST_SKIP() << "no corpus at " << CORPUS;
    for (const auto& [index, table] : pairs) {
        const std::string i = CORPUS + "/" + index, t = CORPUS + "/" + table;
        if (!std::filesystem::exists(i) || !std::filesystem::exists(t)) continue;
        const CheckResult r = check_with({"--json", "x.mdx", "x.dbf"}, read_file(i), read_file(t));
        EXPECT_EQ(r.status, 0) << index << r.out << r.err;
        for (const std::string& kind : finding_kinds(r.out)) EXPECT_EQ(kind, "unreached_pages") << index;
    }
}

}  // namespace
}  // namespace keyrake::testing
