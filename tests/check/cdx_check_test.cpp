// keyrake-check on FoxPro compact indexes built in code, with and without
// their tables: each invariant of a tag's tree (sibling links, interior
// entries against their children, a leaf's free space and bit widths), keys
// as FoxPro keeps them (numbers and dates as ordered doubles, logicals as T
// or F), FOR conditions and unique tags, findings stamped with their tags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/cdx_builder.hpp"
#include "support/memory_tables.hpp"
#include "support/table_builder.hpp"

namespace keyrake::testing {
namespace {

// A table of four records: NAME C(10), AMOUNT N(8,2), BORN D, FLAG L.
Bytes people() {
    TableBuilder builder({{"NAME", 'C', 10}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8}, {"FLAG", 'L', 1}});
    builder.record({"Smith", "123.45", "20000101", "T"});
    builder.record({"Jones", "-2.50", "19991231", "F"});
    builder.record({"Brown", "0", "20010615", "T"});
    builder.record({"Adams", "7", "19800101", "F"});
    return builder.bytes();
}

CdxTagFields tag(std::string name, std::string expression, std::uint16_t length, std::vector<CdxKeyFields> keys,
                 char fill = ' ') {
    return CdxTagFields{.name = std::move(name), .key_length = length, .key_expression = std::move(expression),
                        .fill = fill, .keys = std::move(keys)};
}

// BINTOC(AMOUNT) of people(): -2, 0, 7 and 123 in four bytes, most
// significant first, the sign bit toggled.
std::string bintoc4(std::uint32_t bits) {
    bits ^= 0x80000000u;
    return {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
            static_cast<char>(bits)};
}
std::vector<CdxKeyFields> by_bintoc(std::int32_t seven) {
    return {{bintoc4(static_cast<std::uint32_t>(-2)), 2}, {bintoc4(0), 3},
            {bintoc4(static_cast<std::uint32_t>(seven)), 4}, {bintoc4(123), 1}};
}

const std::vector<CdxKeyFields> BY_NAME = {{"Adams", 4}, {"Brown", 3}, {"Jones", 2}, {"Smith", 1}};

Bytes names(std::vector<CdxKeyFields> keys = BY_NAME, std::size_t per_leaf = 0) {
    CdxTagFields t = tag("NAME", "NAME", 10, std::move(keys));
    t.keys_per_leaf = per_leaf;
    return CdxBuilder().tag(std::move(t)).compound();
}

void poke16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void poke32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
void poke32be(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// NAME over four keys, two leaves of two (0xa00, 0xc00) under a root at 0xe00.
Bytes two_leaves() { return names(BY_NAME, 2); }
Bytes changed(Bytes b, void (*change)(Bytes&)) {
    change(b);
    return b;
}

using CdxCheckCase = CheckCase;

class CdxCheck : public ::testing::TestWithParam<CdxCheckCase> {};

TEST_P(CdxCheck, FindsWhatTheIndexHolds) {
    const CdxCheckCase& c = GetParam();
    const CheckResult r = check_json_on("cdx", c.index, c.with_table ? std::optional<Bytes>(people()) : std::nullopt);
    EXPECT_EQ(finding_kinds(r.out), c.kinds) << r.out << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
}

const std::vector<std::string> NONE = {};

INSTANTIATE_TEST_SUITE_P(
    Cases, CdxCheck,
    ::testing::Values(
        CdxCheckCase{"CharacterKeys", names(), true, NONE, 0},
        CdxCheckCase{"TwoLeaves", two_leaves(), true, NONE, 0},
        CdxCheckCase{"UpperOfAField", CdxBuilder().tag(tag("UNAME", "UPPER(NAME)", 10, {{"ADAMS", 4}, {"BROWN", 3}, {"JONES", 2}, {"SMITH", 1}})).compound(), true, NONE, 0},
        CdxCheckCase{"NumbersAsOrderedDoubles", CdxBuilder().tag(tag("AMOUNT", "AMOUNT", 8, {{ordered_number(-2.5), 2}, {ordered_number(0), 3}, {ordered_number(7), 4}, {ordered_number(123.45), 1}}, '\0')).compound(), true, NONE, 0},
        // 0 (80 00..) before -2.5 (3f fb..): one consistent order of the
        // bytes, as a collation might be, but numbers follow none.
        CdxCheckCase{"NumbersOutOfOrder", CdxBuilder().tag(tag("AMOUNT", "AMOUNT", 8, {{ordered_number(0), 3}, {ordered_number(-2.5), 2}}, '\0')).compound(), false, {"key_order"}, 1},
        CdxCheckCase{"ANumberWrong", CdxBuilder().tag(tag("AMOUNT", "AMOUNT", 8, {{ordered_number(-2.5), 2}, {ordered_number(0), 3}, {ordered_number(8), 4}, {ordered_number(123.45), 1}}, '\0')).compound(), true, {"key_mismatch"}, 1},
        CdxCheckCase{"DatesAsJulianDays", CdxBuilder().tag(tag("BORN", "BORN", 8, {{ordered_number(2444240), 4}, {ordered_number(2451544), 2}, {ordered_number(2451545), 1}, {ordered_number(2452076), 3}}, '\0')).compound(), true, NONE, 0},
        CdxCheckCase{"BintocOfANumber", CdxBuilder().tag(tag("BAMOUNT", "BINTOC(AMOUNT)", 4, by_bintoc(7))).compound(), true, NONE, 0},
        CdxCheckCase{"ABintocKeyWrong", CdxBuilder().tag(tag("BAMOUNT", "BINTOC(AMOUNT)", 4, by_bintoc(8))).compound(), true, {"key_mismatch"}, 1},
        CdxCheckCase{"LogicalsAsTOrF", CdxBuilder().tag(tag("FLAG", "FLAG", 1, {{"F", 2}, {"F", 4}, {"T", 1}, {"T", 3}})).compound(), true, NONE, 0},
        CdxCheckCase{"ForCondition", CdxBuilder().tag(CdxTagFields{.name = "PAID", .options = 0x68, .key_expression = "NAME", .for_expression = "AMOUNT>0", .keys = {{"Adams", 4}, {"Smith", 1}}}).compound(), true, NONE, 0},
        CdxCheckCase{"ARecordTheConditionLeavesOut", CdxBuilder().tag(CdxTagFields{.name = "PAID", .options = 0x68, .key_expression = "NAME", .for_expression = "AMOUNT>0", .keys = {{"Adams", 4}, {"Jones", 2}, {"Smith", 1}}}).compound(), true, {"record_excluded"}, 1},
        CdxCheckCase{"AUniqueTagHoldsTheFirstOfEachValue", CdxBuilder().tag(CdxTagFields{.name = "FLAG", .key_length = 1, .options = 0x61, .key_expression = "FLAG", .keys = {{"F", 2}, {"T", 1}}}).compound(), true, NONE, 0},
        CdxCheckCase{"ADuplicateInAUniqueTag", CdxBuilder().tag(CdxTagFields{.name = "FLAG", .key_length = 1, .options = 0x61, .key_expression = "FLAG", .keys = {{"F", 2}, {"F", 4}, {"T", 1}}}).compound(), false, {"duplicate_key"}, 1},
        CdxCheckCase{"ADescendingTagIsStoredAscending", CdxBuilder().tag(CdxTagFields{.name = "NAME", .key_expression = "NAME", .descending = 1, .keys = BY_NAME}).compound(), true, NONE, 0},
        CdxCheckCase{"AWrongKey", names({{"Adams", 4}, {"Brown", 3}, {"Jonas", 2}, {"Smith", 1}}), true, {"key_mismatch"}, 1},
        CdxCheckCase{"EqualKeysOutOfRecordOrder", names({{"Same", 2}, {"Same", 1}}), false, {"key_order"}, 1},
        // The record checks' findings and the walk's keep the walk's order:
        // record 4 named twice (entry 1) before the key out of order (entry 2).
        CdxCheckCase{"ARecordTwiceThenAKeyOutOfOrder", names({{"Adams", 4}, {"Brown", 4}, {"Adams", 3}}), true, {"record_twice", "key_order", "record_missing", "key_mismatch", "key_mismatch"}, 1},
        CdxCheckCase{"KeysOutOfOrderAcrossLeaves", names({{"Brown", 3}, {"Jones", 2}, {"Adams", 4}, {"Smith", 1}}, 2), false, {"key_range"}, 1},
        CdxCheckCase{"ARightLinkThatSkips", changed(two_leaves(), [](Bytes& b) { poke32(b, 0xa00 + 8, 0xFFFFFFFF); }), false, {"sibling_link"}, 1},
        CdxCheckCase{"ALeftLinkThatIsWrong", changed(two_leaves(), [](Bytes& b) { poke32(b, 0xc00 + 4, 0xe00); }), false, {"sibling_link"}, 1},
        CdxCheckCase{"TheLastNodeLinksOn", changed(two_leaves(), [](Bytes& b) { poke32(b, 0xc00 + 8, 0xa00); }), false, {"sibling_link"}, 1},
        CdxCheckCase{"AnInteriorRecordNotItsChilds", changed(two_leaves(), [](Bytes& b) { poke32be(b, 0xe00 + 12 + 10, 9); }), false, {"branch_key"}, 1},
        CdxCheckCase{"AFreeSpaceFieldThatLies", changed(two_leaves(), [](Bytes& b) { poke16(b, 0xa00 + 12, 7); }), false, {"free_space"}, 1},
        CdxCheckCase{"MasksNotTheWidths", changed(two_leaves(), [](Bytes& b) { b[0xa00 + 18] = 0x3; }), false, {"entry_bits"}, 1},
        CdxCheckCase{"WidthsThatMakeNoEntry", changed(two_leaves(), [](Bytes& b) { b[0xa00 + 20] = 15; }), false, {"entry_bits"}, 1},
        CdxCheckCase{"CountsLongerThanTheKey", changed(two_leaves(), [](Bytes& b) { b[0xa00 + 24 + 3 + 2] = 0xff; }), false, {"leaf_counts"}, 1},
        CdxCheckCase{"KeysIntoTheEntryTable", changed(two_leaves(), [](Bytes& b) { poke16(b, 0xa00 + 2, 150); }), false, {"key_overlap"}, 1},
        CdxCheckCase{"AChildOffTheBoundary", changed(two_leaves(), [](Bytes& b) { poke32be(b, 0xe00 + 12 + 10 + 4, 0xa01); }), false, {"child_not_a_page", "sibling_link", "unreached_pages"}, 1},
        CdxCheckCase{"ALoop", changed(two_leaves(), [](Bytes& b) { poke32be(b, 0xe00 + 12 + 10 + 4, 0xe00); }), false, {"child_on_path", "sibling_link", "unreached_pages"}, 1},
        CdxCheckCase{"ATagHeaderPastTheEnd", changed(names(), [](Bytes& b) { b[0x400 + 24] = 0x00; b[0x400 + 25] = 0x80; }), false, {"tag_header"}, 1},
        // Tags A (header 0x600, leaf 0xa00) and B (header 0xc00, leaf 0x1000).
        CdxCheckCase{"TwoTagsOneHeader", changed(CdxBuilder().tag(tag("A", "NAME", 10, BY_NAME)).tag(tag("B", "NAME", 10, BY_NAME)).compound(), [](Bytes& b) { b[0x400 + 27] = 0x00; b[0x400 + 28] = 0x06; }), false, {"tag_header"}, 1},
        CdxCheckCase{"TwoTagsOneTree", changed(CdxBuilder().tag(tag("A", "NAME", 10, BY_NAME)).tag(tag("B", "NAME", 10, BY_NAME)).compound(), [](Bytes& b) { poke32(b, 0xc00, 0xa00); }), false, {"page_shared", "unreached_pages"}, 1},
        CdxCheckCase{"AnUnreachedNode", [] { Bytes b = names(); b.resize(b.size() + 512, 0); return b; }(), false, {"unreached_pages"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CdxCheckText, FindingsNameTheirTagsAndTheSummaryListsEachTag) {
    const Bytes index = CdxBuilder()
                            .tag(tag("NAME", "NAME", 10, {{"Adams", 4}, {"Brown", 3}, {"Jonas", 2}, {"Smith", 1}}))
                            .tag(tag("FLAG", "FLAG", 1, {{"F", 2}, {"F", 4}, {"T", 1}, {"T", 3}}))
                            .compound();
    const CheckResult r = check_with({"test.cdx", "test.dbf"}, index, people());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "test.cdx against test.dbf: damage found\n"
              "tag NAME: page 0xa00, entry 2: key \"Jonas\" in the index names record 2, whose key in the table is "
              "\"Jones\"\n"
              "tag FLAG: FLAG; 1 page, 4 entries\n"
              "tag NAME: NAME; 1 page, 4 entries\n"
              "totals: 2 pages, 8 entries, 4 records; damage 1, notes 0\n"
              "what to do: rebuild the index from its table (REINDEX in FoxPro)\n");
    const CheckResult one = check_with({"--tag", "flag", "test.cdx", "test.dbf"}, index, people());
    EXPECT_EQ(one.status, 0) << one.out << one.err;
    const CheckResult none = check_with({"--tag=ZIP", "test.cdx"}, index, std::nullopt);
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "keyrake-check: test.cdx has no tag ZIP; its tags: FLAG, NAME\n");
}

TEST(CdxCheckText, NumbersInFindingsReadAsNumbers) {
    const Bytes index =
        CdxBuilder().tag(tag("AMOUNT", "AMOUNT", 8, {{ordered_number(7), 4}, {ordered_number(-2.5), 2}}, '\0')).compound();
    const CheckResult r = check_with({"test.cdx"}, index, std::nullopt);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("tag AMOUNT: page 0xa00, entry 1: key -2.5 is lower than the key before it, 7\n"),
              std::string::npos)
        << r.out;
}

TEST(CdxCheckText, ASingleTagIdxIsCheckedAsOneTree) {
    const Bytes index = CdxBuilder().tag(tag("NAME", "NAME", 10, BY_NAME)).single();
    const CheckResult r = check_with({"test.idx", "test.dbf"}, index, people());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("test.idx against test.dbf: no damage found\n", 0), 0u) << r.out;
}

// Visual FoxPro DateTime fields: the Julian day, then the milliseconds
// since midnight, each four bytes little-endian.
std::string moment(std::uint32_t day, std::uint32_t ms) {
    std::string bytes(8, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(day >> (8 * i));
        bytes[static_cast<std::size_t>(4 + i)] = static_cast<char>(ms >> (8 * i));
    }
    return bytes;
}

// Three records of SEEN T and NAME C(4): 2000-01-01 13:05:09, 1999-12-31
// 23:59:59.5, 2024-02-29 00:00:00; a fourth's SEEN is empty when asked.
Bytes sightings(bool with_empty) {
    TableBuilder builder({{"SEEN", 'T', 8}, {"NAME", 'C', 4}}, 0x30);
    builder.record({moment(2451545, 47109000), "Ann"});
    builder.record({moment(2451544, 86399500), "Bob"});
    builder.record({moment(2460370, 0), "Cy"});
    if (with_empty) builder.record({std::string(8, '\0'), "Dee"});
    return builder.bytes();
}

struct DateTimeTag {
    const char* expression;
    std::uint16_t length;
    std::vector<CdxKeyFields> keys;  // of the first three records
};

// Each tag over SEEN, as sound; the reason a key is not compared, if any.
const DateTimeTag TTOC_1{"TTOC(SEEN,1)", 14, {{"19991231235959", 2}, {"20000101130509", 1}, {"20240229000000", 3}}};
const DateTimeTag TTOC_3{"TTOC(SEEN, 3)", 19,
                         {{"1999-12-31T23:59:59", 2}, {"2000-01-01T13:05:09", 1}, {"2024-02-29T00:00:00", 3}}};
const DateTimeTag DTOS_TTOD{"DTOS(TTOD(SEEN))", 8, {{"19991231", 2}, {"20000101", 1}, {"20240229", 3}}};

Bytes datetime_index(const DateTimeTag& t, std::vector<CdxKeyFields> extra = {}) {
    std::vector<CdxKeyFields> keys = t.keys;
    keys.insert(keys.begin(), extra.begin(), extra.end());
    return CdxBuilder().tag(tag("SEEN", t.expression, t.length, std::move(keys))).compound();
}

TEST(CdxCheckDateTime, TtocOfFormsOneAndThreeAndTheDateOfADateTimeAreCompared) {
    for (const DateTimeTag* t : {&TTOC_1, &TTOC_3, &DTOS_TTOD}) {
        const CheckResult sound = check_json_on("cdx", datetime_index(*t), sightings(false));
        EXPECT_EQ(sound.status, 0) << t->expression << "\n" << sound.out;
        EXPECT_EQ(finding_kinds(sound.out), std::vector<std::string>{}) << t->expression;
        // Record 1's key a little off, still in order.
        DateTimeTag wrong = *t;
        wrong.keys[1].key[wrong.keys[1].key.size() - 1] = '8';
        const CheckResult r = check_json_on("cdx", datetime_index(wrong), sightings(false));
        EXPECT_EQ(finding_kinds(r.out), (std::vector<std::string>{"key_mismatch"})) << t->expression << r.out;
    }
}

// TTOC() without 1 or 3 is in the session's SET DATE form, and a bare
// DateTime's key is Visual FoxPro's own: notes, the records still covered.
TEST(CdxCheckDateTime, FormsOfTheSessionAndABareDateTimeAreNotesWithCoverageKept) {
    const std::pair<const char*, const char*> cases[] = {
        {"TTOC(SEEN)", "TTOC() without a literal 1 or 3 gives the form of the session's SET DATE and SET HOURS, "
                       "which the index does not record"},
        {"TTOC(SEEN,2)", "TTOC() without a literal 1 or 3 gives the form of the session's SET DATE and SET HOURS, "
                         "which the index does not record"},
        {"SEEN", "it gives a DateTime value, whose key Visual FoxPro's documentation does not give"},
    };
    for (const auto& [expression, reason] : cases) {
        // Two entries for the three records: record 3 is missing.
        const Bytes index = CdxBuilder().tag(tag("SEEN", expression, 8, {{"AAAAAAAA", 2}, {"BBBBBBBB", 1}})).compound();
        const CheckResult r = check_json_on("cdx", index, sightings(false));
        EXPECT_EQ(finding_kinds(r.out), (std::vector<std::string>{"expression_not_evaluated", "record_missing"}))
            << expression << "\n" << r.out;
        EXPECT_NE(r.out.find("\"reason\": \"" + std::string(reason) + "\""), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\"tag\": \"SEEN\""), std::string::npos) << r.out;
    }
}

// An empty DateTime's text is not documented: that record is not compared
// (a note names it), the others are, and its entry still counts.
TEST(CdxCheckDateTime, AnEmptyDateTimeIsANoteAndItsRecordIsNotCompared) {
    const Bytes index = datetime_index(TTOC_1, {{"              ", 4}});
    const CheckResult r = check_json_on("cdx", index, sightings(true));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(finding_kinds(r.out), (std::vector<std::string>{"expression_not_evaluated"})) << r.out;
    EXPECT_NE(r.out.find("an empty DateTime (record 4 the first)"), std::string::npos) << r.out;
    // Without its entry, record 4 is missing all the same.
    const CheckResult missing = check_json_on("cdx", datetime_index(TTOC_1), sightings(true));
    EXPECT_EQ(finding_kinds(missing.out), (std::vector<std::string>{"expression_not_evaluated", "record_missing"}))
        << missing.out;
}

}  // namespace
}  // namespace keyrake::testing
