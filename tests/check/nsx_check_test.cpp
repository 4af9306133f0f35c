// keyrake-check on SIx .nsx files built in code, with and without their
// tables: the tree's invariants, leaf codings, the tag list, keys as .nsx
// keeps them (dates and numbers as ordered doubles, logicals as T or F),
// DATETOSTR taken as DTOS, an application's own function a note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_tables.hpp"
#include "support/nsx_builder.hpp"
#include "support/table_builder.hpp"

namespace keyrake::testing {
namespace {

// Four records: NAME C(6), AMOUNT N(8,2), BORN D, FLAG L.
Bytes people() {
    TableBuilder builder({{"NAME", 'C', 6}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8}, {"FLAG", 'L', 1}});
    builder.record({"SMITH", "123.45", "20000101", "T"});
    builder.record({"JONES", "-2.50", "19991231", "F"});
    builder.record({"BROWN", "0", "20010615", "T"});
    builder.record({"ADAMS", "7", "19800101", "F"});
    return builder.bytes();
}

NsxTagFields tag_on(std::string expression, std::uint16_t type = 0x0400, std::uint16_t size = 6) {
    return NsxTagFields{.key_type = type, .key_size = size, .key_expression = std::move(expression)};
}

// One tag whose root is the one leaf given.
Bytes one_leaf(NsxTagFields tag, NsxPageFields leaf) {
    leaf.root = true;
    return NsxBuilder().tag(std::move(tag)).page(0x800, std::move(leaf)).bytes();
}

const std::vector<NsxKey> NAMES = {{4, "ADAMS"}, {3, "BROWN"}, {2, "JONES"}, {1, "SMITH"}};

std::string date(std::uint32_t yyyymmdd) { return ordered_double_key(julian_day(yyyymmdd)); }

// A root branch over two leaves; the second leaf's first key shares bytes with the branch key.
Bytes two_levels(std::string right = "SMITH") {
    return NsxBuilder()
        .tag(tag_on("NAME"))
        .page(0x800, {.leaf = false, .root = true, .keys = {{.record = 3, .key = "BROWN", .child = 0x1000}},
                      .lower_child = 0xc00})
        .page(0xc00, {.keys = {{4, "ADAMS"}}})
        .page(0x1000, {.keys = {{2, "JONES"}, {1, right}}, .key_before = "BROWN"})
        .bytes();
}

// One tag of one root leaf, a page at 0xc00 it leaves free, and the header's free page.
Bytes free_page_at(std::uint32_t free) {
    return NsxBuilder().tag(tag_on("NAME")).page(0x800, {.root = true, .keys = NAMES}).page(0xc00, {.keys = NAMES}).free_page(free).bytes();
}

using NsxCheckCase = CheckCase;

class NsxCheck : public ::testing::TestWithParam<NsxCheckCase> {};

TEST_P(NsxCheck, FindsWhatTheFileHolds) {
    const NsxCheckCase& c = GetParam();
    const CheckResult r = check_json_on("nsx", c.index, c.with_table ? std::optional<Bytes>(people()) : std::nullopt);
    EXPECT_EQ(finding_kinds(r.out), c.kinds) << r.out << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
}

const std::vector<std::string> NONE = {};

INSTANTIATE_TEST_SUITE_P(
    Cases, NsxCheck,
    ::testing::Values(
        NsxCheckCase{"CharacterKeys", one_leaf(tag_on("NAME"), {.keys = NAMES}), true, NONE, 0},
        NsxCheckCase{"TwoLevelsTheSecondLeafFromTheBranchKey", two_levels(), true, NONE, 0},
        NsxCheckCase{"ThreeLevelsALowerChildFromTheKeyAboveItsBranch", three_level_nsx(), false, NONE, 0},
        NsxCheckCase{"AKeyOutOfOrderOnItsPage", two_levels("ABLE"), false, {"key_order"}, 1},
        NsxCheckCase{"AKeyThatIsNotTheRecords", two_levels("SMYTH"), true, {"key_mismatch"}, 1},
        NsxCheckCase{"DatesAsOrderedDoubles", one_leaf(tag_on("BORN", 0x20, 8), {.keys = {{4, date(19800101)}, {2, date(19991231)}, {1, date(20000101)}, {3, date(20010615)}}}), true, NONE, 0},
        NsxCheckCase{"ADateOffByADay", one_leaf(tag_on("BORN", 0x20, 8), {.keys = {{4, date(19800101)}, {2, date(19991231)}, {1, date(20000102)}, {3, date(20010615)}}}), true, {"key_mismatch"}, 1},
        NsxCheckCase{"NumbersAsOrderedDoubles", one_leaf(tag_on("AMOUNT", 0x02, 8), {.keys = {{2, ordered_double_key(-2.5)}, {3, ordered_double_key(0)}, {4, ordered_double_key(7)}, {1, ordered_double_key(123.45)}}}), true, NONE, 0},
        NsxCheckCase{"LogicalsAsTOrF", one_leaf(tag_on("FLAG", 0x80, 1), {.keys = {{2, "F"}, {4, "F"}, {1, "T"}, {3, "T"}}}), true, NONE, 0},
        NsxCheckCase{"DatetostrTakenAsDtos", one_leaf(tag_on("DATETOSTR(BORN)", 0x0400, 8), {.keys = {{4, "19800101"}, {2, "19991231"}, {1, "20000101"}, {3, "20010615"}}}), true, NONE, 0},
        NsxCheckCase{"AnApplicationsOwnFunction", one_leaf(tag_on("NAME+P_SORT(NAME)"), {.keys = NAMES}), true, {"expression_not_evaluated"}, 0},
        NsxCheckCase{"ARecordMissing", one_leaf(tag_on("NAME"), {.keys = {{4, "ADAMS"}, {3, "BROWN"}, {1, "SMITH"}}}), true, {"record_missing"}, 1},
        NsxCheckCase{"AForCondition", one_leaf(NsxTagFields{.key_size = 6, .key_expression = "NAME", .for_expression = "FLAG"}, {.keys = {{3, "BROWN"}, {1, "SMITH"}}}), true, NONE, 0},
        NsxCheckCase{"UniqueTwice", one_leaf(NsxTagFields{.key_size = 6, .unique = 1}, {.keys = {{4, "ADAMS"}, {3, "ADAMS"}}}), false, {"duplicate_key"}, 1},
        NsxCheckCase{"KeysShortOfTheFreeArea", one_leaf(tag_on("NAME"), {.keys = NAMES, .free_area = 0x100}), false, {"free_area"}, 1},
        NsxCheckCase{"AKeyThatDoesNotDecode", one_leaf(tag_on("NAME"), {.keys = NAMES, .patch = {{9, 4}}}), false, {"leaf_coding"}, 1},
        NsxCheckCase{"ARecordWidthOfFive", one_leaf(tag_on("NAME"), {.keys = NAMES, .patch = {{1, 5}}}), false, {"record_width"}, 1},
        NsxCheckCase{"RootFlagOffTheRoot", one_leaf(tag_on("NAME"), {.keys = NAMES, .flags = 0x02}), false, {"page_flags"}, 1},
        NsxCheckCase{"TheHeadersFileSize", NsxBuilder().tag(tag_on("NAME")).page(0x800, {.root = true, .keys = NAMES}).file_size(0x2000).bytes(), false, {"file_size"}, 0},
        NsxCheckCase{"ATagHeaderOffAPage", [] { Bytes b = NsxBuilder().tag(tag_on("NAME")).page(0x800, {.root = true, .keys = NAMES}).bytes(); b[14 + 12] = 0x01; return b; }(), false, {"tag_header", "unreached_pages"}, 1},
        NsxCheckCase{"TheFreePageOneNoTagReaches", free_page_at(0xc00), false, NONE, 0},
        NsxCheckCase{"TheFreePageATagsRoot", free_page_at(0x800), false, {"free_page", "unreached_pages"}, 1},
        NsxCheckCase{"TheFreePageOffAPage", free_page_at(0xc01), false, {"free_page", "unreached_pages"}, 1},
        NsxCheckCase{"TheFreePagePastTheEnd", free_page_at(0x10000), false, {"free_page", "unreached_pages"}, 1},
        NsxCheckCase{"TheFreePageTheRootHeader", free_page_at(0), false, {"free_page", "unreached_pages"}, 1},
        NsxCheckCase{"TheFreePageATagHeader", free_page_at(0x400), false, {"free_page", "unreached_pages"}, 1},
        NsxCheckCase{"APageNoTagReaches", NsxBuilder().tag(tag_on("NAME")).page(0x800, {.root = true, .keys = NAMES}).page(0xc00, {.keys = NAMES}).bytes(), false, {"unreached_pages"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NsxCheckTags, EveryFindingCarriesItsTagAndTheSummaryListsThem) {
    const Bytes bytes = NsxBuilder()
                            .tag({.name = "NAME", .header = 0x400, .root = 0x800, .key_size = 6})
                            .page(0x800, {.root = true, .keys = NAMES})
                            .tag({.name = "BAD", .header = 0xc00, .root = 0x1000, .key_size = 6})
                            .page(0x1000, {.root = true, .keys = NAMES, .free_area = 0x200})
                            .bytes();
    const CheckResult r = check_with({"--json", "test.nsx"}, bytes, std::nullopt);
    EXPECT_NE(r.out.find("{\"finding\": \"free_area\", \"tag\": \"BAD\", \"page\": 4096"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"tags\": [{\"tag\": \"NAME\""), std::string::npos) << r.out;
    const CheckResult one = check_with({"--json", "--tag", "name", "test.nsx"}, bytes, std::nullopt);
    EXPECT_EQ(one.status, 0) << one.out;
}

// Pages no tag reaches are the file's: told once every tag is walked, with
// no tag, and not at all when --tag walks one tag (the others' pages are
// not its to tell).
TEST(NsxCheckTags, PagesNoTagReachesAreTheFilesAndToldWithNoTag) {
    const Bytes bytes = NsxBuilder()
                            .tag({.name = "NAME", .header = 0x400, .root = 0x800, .key_size = 6})
                            .page(0x800, {.root = true, .keys = NAMES})
                            .tag({.name = "LAST", .header = 0xc00, .root = 0x1000, .key_size = 6})
                            .page(0x1000, {.root = true, .keys = NAMES})
                            .page(0x1400, {.keys = NAMES})
                            .bytes();
    const CheckResult r = check_with({"--json", "test.nsx"}, bytes, std::nullopt);
    EXPECT_EQ(finding_kinds(r.out), std::vector<std::string>{"unreached_pages"}) << r.out;
    EXPECT_NE(r.out.find("{\"finding\": \"unreached_pages\", \"count\": 1"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* tag : {"NAME", "LAST"}) {
        const CheckResult one = check_with({"--json", "--tag", tag, "test.nsx"}, bytes, std::nullopt);
        EXPECT_EQ(finding_kinds(one.out), NONE) << tag << one.out;
    }
    const CheckResult text = check_with({"test.nsx"}, bytes, std::nullopt);
    EXPECT_NE(text.out.find("\nnote: 1 page of the index is reached by no pointer"), std::string::npos) << text.out;
}

// A page belongs to one tag: a pointer of a later tag to a page an earlier
// tag's tree holds, or to a header, is a shared page of the later tag, and a
// root another tag holds leaves that tag unwalked.
TEST(NsxCheckTags, APageOfAnotherTagsTreeIsShared) {
    const auto with_second = [](NsxPageFields root) {
        return NsxBuilder()
            .tag({.name = "FIRST", .header = 0x400, .root = 0x800, .key_size = 6})
            .page(0x800, {.root = true, .keys = NAMES})
            .tag({.name = "SECOND", .header = 0xc00, .root = 0x1000, .key_size = 6})
            .page(0x1000, root)
            .page(0x1400, {.keys = {{4, "ADAMS"}}})
            .bytes();
    };
    const auto over = [](std::uint32_t right) {
        return NsxPageFields{.leaf = false, .root = true, .keys = {{.record = 3, .key = "BROWN", .child = right}},
                             .lower_child = 0x1400};
    };
    const CheckResult tree = check_with({"--json", "test.nsx"}, with_second(over(0x800)), std::nullopt);
    EXPECT_NE(tree.out.find("{\"finding\": \"page_shared\", \"tag\": \"SECOND\", \"page\": 4096, \"child\": 2048}"),
              std::string::npos)
        << tree.out;
    EXPECT_EQ(tree.status, 1);
    const CheckResult header = check_with({"--json", "test.nsx"}, with_second(over(0xc00)), std::nullopt);
    EXPECT_NE(header.out.find("{\"finding\": \"page_shared\", \"tag\": \"SECOND\", \"page\": 4096, \"child\": 3072}"),
              std::string::npos)
        << header.out;
    Bytes same_root = with_second({.root = true, .keys = NAMES});
    same_root[0xc00 + 2] = 0x00;  // SECOND's root: 0x800, FIRST's
    same_root[0xc00 + 3] = 0x08;
    const CheckResult root = check_with({"--json", "test.nsx"}, same_root, std::nullopt);
    EXPECT_EQ(finding_kinds(root.out), (std::vector<std::string>{"page_shared", "unreached_pages"})) << root.out;
    EXPECT_NE(root.out.find("{\"finding\": \"page_shared\", \"tag\": \"SECOND\", \"page\": 3072, \"child\": 2048}"),
              std::string::npos)
        << root.out;
    // One tag alone shares with none (its walk goes on into FIRST's leaf).
    const CheckResult alone = check_with({"--json", "--tag", "SECOND", "test.nsx"}, with_second(over(0x800)), std::nullopt);
    EXPECT_EQ(alone.out.find("page_shared"), std::string::npos) << alone.out;
}

}  // namespace
}  // namespace keyrake::testing
