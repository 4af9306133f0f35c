// keyrake-check on Clipper .ntx indexes built in code, with and without
// their tables: each invariant of the tree, keys as .ntx keeps them (text
// for numbers, dates and logicals), the FOR condition, a collation told
// apart from disorder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_tables.hpp"
#include "support/ntx_builder.hpp"
#include "support/table_builder.hpp"

namespace keyrake::testing {
namespace {

// A table of four records: NAME C(10), AMOUNT N(8,2), BORN D, FLAG L.
Bytes people(bool second_deleted = false) {
    TableBuilder builder({{"NAME", 'C', 10}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8}, {"FLAG", 'L', 1}});
    builder.record({"Smith", "123.45", "20000101", "T"});
    builder.record({"Jones", "-2.50", "19991231", "F"}, second_deleted);
    builder.record({"Brown", "0", "20010615", "T"});
    builder.record({"Adams", "7", "19800101", "F"});
    return builder.bytes();
}

// A one-page index of `items`, in the order given.
Bytes one_page(NtxHeaderFields header, std::vector<NtxItemFields> items, NtxPageFields page = {}) {
    page.items = std::move(items);
    return NtxBuilder(std::move(header)).page(0x400, std::move(page)).bytes();
}

NtxHeaderFields on(std::string expression, std::uint16_t length, std::uint16_t decimals = 0) {
    return NtxHeaderFields{.key_length = length, .key_decimals = decimals, .key_expression = std::move(expression)};
}

using NtxCheckCase = CheckCase;

class NtxCheck : public ::testing::TestWithParam<NtxCheckCase> {};

TEST_P(NtxCheck, FindsWhatTheIndexHolds) {
    const NtxCheckCase& c = GetParam();
    const CheckResult r = check_json_on("ntx", c.index, c.with_table ? std::optional<Bytes>(people()) : std::nullopt);
    EXPECT_EQ(finding_kinds(r.out), c.kinds) << r.out << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
}

// The sound tree of two levels over NAME: the root's item is a real key.
Bytes two_levels(std::string left, std::string middle = "Jones", std::string right = "Smith") {
    return NtxBuilder(on("NAME", 10))
        .page(0x400, {.items = {{0x800, 2, middle}}, .right_child = 0xc00})
        .page(0x800, {.items = {{0, 4, "Adams"}, {0, 3, left}}})
        .page(0xc00, {.items = {{0, 1, right}}})
        .bytes();
}

const std::vector<std::string> NONE = {};

NtxHeaderFields descending(std::uint8_t unique = 0) {
    return NtxHeaderFields{.key_length = 10, .unique = unique, .descending = 1};
}

// Forty keys, K39 down to K00, one a record: falling order.
Bytes forty_falling() {
    std::vector<NtxItemFields> items;
    for (std::uint32_t i = 40; i-- > 0;) items.push_back({0, 40 - i, "K" + std::string(1, char('0' + i / 10)) + char('0' + i % 10)});
    return one_page(descending(), std::move(items));
}

// A key as DESCEND() gives it: the text padded with blanks to the key
// length, then each byte c as 256 - c.
std::string descended(std::string text, std::size_t length = 10) {
    text.resize(length, ' ');
    for (char& c : text) c = static_cast<char>(256 - static_cast<unsigned char>(c));
    return text;
}

// DESCEND(NAME) over people(): the names in falling order.
Bytes descending_names(std::string jones = descended("Jones")) {
    return one_page(on("DESCEND(NAME)", 10), {{0, 1, descended("Smith")}, {0, 2, jones}, {0, 3, descended("Brown")}, {0, 4, descended("Adams")}});
}

// An index over people() whose expression the check does not evaluate: its
// records are still checked (record 3 has no entry).
Bytes three_of_four(std::string expression) {
    return one_page(on(std::move(expression), 10), {{0, 1, "A"}, {0, 2, "B"}, {0, 4, "D"}});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NtxCheck,
    ::testing::Values(
        NtxCheckCase{"CharacterKeys", one_page(on("NAME", 10), {{0, 4, "Adams"}, {0, 3, "Brown"}, {0, 2, "Jones"}, {0, 1, "Smith"}}), true, NONE, 0},
        NtxCheckCase{"UpperOfAnAliasedField", one_page(on("UPPER(people->NAME)", 10), {{0, 4, "ADAMS"}, {0, 3, "BROWN"}, {0, 2, "JONES"}, {0, 1, "SMITH"}}), true, NONE, 0},
        // STR(value, 8, 2), blanks and the sign as '0', a negative number's digits folded.
        NtxCheckCase{"NumbersAsText", one_page(on("AMOUNT", 8, 2), {{0, 2, ",,,,*.',"}, {0, 3, "00000.00"}, {0, 4, "00007.00"}, {0, 1, "00123.45"}}), true, NONE, 0},
        NtxCheckCase{"ANumberUnfolded", one_page(on("AMOUNT", 8, 2), {{0, 2, "000-2.50"}, {0, 3, "00000.00"}, {0, 4, "00007.00"}, {0, 1, "00123.45"}}), true, {"key_mismatch"}, 1},
        NtxCheckCase{"DatesAsDtos", one_page(on("BORN", 8), {{0, 4, "19800101"}, {0, 2, "19991231"}, {0, 1, "20000101"}, {0, 3, "20010615"}}), true, NONE, 0},
        NtxCheckCase{"LogicalsAsTOrF", one_page(on("FLAG", 1), {{0, 2, "F"}, {0, 4, "F"}, {0, 1, "T"}, {0, 3, "T"}}), true, NONE, 0},
        NtxCheckCase{"ForCondition", one_page(NtxHeaderFields{.signature = 7, .key_length = 10, .key_expression = "NAME", .for_expression = "AMOUNT>0 .AND. !Deleted()"}, {{0, 4, "Adams"}, {0, 1, "Smith"}}), true, NONE, 0},
        NtxCheckCase{"ARecordTheConditionLeavesOut", one_page(NtxHeaderFields{.signature = 7, .key_length = 10, .key_expression = "NAME", .for_expression = "AMOUNT>0"}, {{0, 4, "Adams"}, {0, 2, "Jones"}, {0, 1, "Smith"}}), true, {"record_excluded"}, 1},
        NtxCheckCase{"ARecordTheConditionTakesIsMissing", one_page(NtxHeaderFields{.signature = 7, .key_length = 10, .key_expression = "NAME", .for_expression = "AMOUNT>0"}, {{0, 1, "Smith"}}), true, {"record_missing"}, 1},
        NtxCheckCase{"AnApplicationsOwnFunction", one_page(on("P_SORT(NAME)", 10), {{0, 4, "Adams"}, {0, 3, "Brown"}, {0, 2, "Jones"}, {0, 1, "Smith"}}), true, {"expression_not_evaluated"}, 0},
        NtxCheckCase{"DescendOfAName", descending_names(), true, NONE, 0},
        NtxCheckCase{"DescendOfANameKeptAsTheName", descending_names("Jones"), true, {"collation", "key_mismatch"}, 1},
        NtxCheckCase{"DescendOfUpperOfAName", one_page(on("DESCEND(UPPER(NAME))", 10), {{0, 1, descended("SMITH")}, {0, 2, descended("JONES")}, {0, 3, descended("BROWN")}, {0, 4, descended("ADAMS")}}), true, NONE, 0},
        // A logical turned over: the records of .T. under F, first.
        NtxCheckCase{"DescendOfALogical", one_page(on("DESCEND(FLAG)", 1), {{0, 1, "F"}, {0, 3, "F"}, {0, 2, "T"}, {0, 4, "T"}}), true, NONE, 0},
        NtxCheckCase{"DescendOfALogicalNotTurned", one_page(on("DESCEND(FLAG)", 1), {{0, 2, "F"}, {0, 4, "F"}, {0, 1, "T"}, {0, 3, "T"}}), true, {"key_mismatch", "key_mismatch", "key_mismatch", "key_mismatch"}, 1},
        NtxCheckCase{"DescendOfANumberIsNotEvaluated", three_of_four("DESCEND(AMOUNT)"), true, {"expression_not_evaluated", "record_missing"}, 1},
        NtxCheckCase{"DescendOfADateIsNotEvaluated", three_of_four("STR(DESCEND(BORN))+NAME"), true, {"expression_not_evaluated", "record_missing"}, 1},
        // A descending .ntx: its order is not known, so it is not checked, in one note.
        NtxCheckCase{"DescendingInFallingOrder", one_page(descending(), {{0, 1, "Smith"}, {0, 2, "Jones"}, {0, 3, "Brown"}, {0, 4, "Adams"}}), true, {"order_not_checked"}, 0},
        NtxCheckCase{"DescendingInRisingOrder", one_page(descending(), {{0, 4, "Adams"}, {0, 3, "Brown"}, {0, 2, "Jones"}, {0, 1, "Smith"}}), true, {"order_not_checked"}, 0},
        NtxCheckCase{"FortyKeysDescendingAreOneNote", forty_falling(), false, {"order_not_checked"}, 0},
        NtxCheckCase{"DescendingStillChecksTheKeys", one_page(descending(), {{0, 1, "Smith"}, {0, 2, "Jonas"}, {0, 3, "Brown"}, {0, 4, "Adams"}}), true, {"order_not_checked", "key_mismatch"}, 1},
        NtxCheckCase{"DescendingUniqueWithADuplicate", one_page(descending(1), {{0, 1, "Same"}, {0, 2, "Same"}}), false, {"order_not_checked", "duplicate_key"}, 1},
        NtxCheckCase{"AWrongKey", one_page(on("NAME", 10), {{0, 4, "Adams"}, {0, 3, "Brown"}, {0, 2, "Jonas"}, {0, 1, "Smith"}}), true, {"key_mismatch"}, 1},
        NtxCheckCase{"TwoLevels", two_levels("Brown"), true, NONE, 0},
        NtxCheckCase{"ABranchKeyBelowItsLeftChild", two_levels("Brown", "Baker"), false, {"key_range"}, 1},
        NtxCheckCase{"ALeafKeyAboveTheBranchKey", two_levels("Zeta"), false, {"key_range"}, 1},
        NtxCheckCase{"EqualKeysOutOfRecordOrder", one_page(on("NAME", 10), {{0, 2, "Same"}, {0, 1, "Same"}}), false, {"key_order"}, 1},
        NtxCheckCase{"ADuplicateInAUniqueIndex", one_page(NtxHeaderFields{.key_length = 10, .unique = 1}, {{0, 1, "Same"}, {0, 2, "Same"}}), false, {"duplicate_key"}, 1},
        // AB after BB puts B before A, where AA before BB put A before B: disorder.
        NtxCheckCase{"Disorder", one_page(on("NAME", 10), {{0, 1, "AA"}, {0, 2, "BB"}, {0, 3, "AB"}}), false, {"key_order"}, 1},
        // A, then \xc4 (an A with umlaut) before B: out of byte order, but one order.
        NtxCheckCase{"ANationalCollation", one_page(on("NAME", 10), {{0, 1, "A"}, {0, 2, "\xc4"}, {0, 3, "B"}, {0, 4, "C"}}), false, {"collation"}, 0},
        // Ä before B before Å, and Å before Ä: no one order of the bytes.
        NtxCheckCase{"AnInconsistentOrderIsDisorder", one_page(on("NAME", 10), {{0, 1, "\xc4"}, {0, 2, "B"}, {0, 3, "\xc5"}, {0, 4, "\xc4Z"}}), false, {"key_order", "key_order"}, 1},
        NtxCheckCase{"RecordZero", one_page(on("NAME", 10), {{0, 0, "A"}}), false, {"record_zero"}, 1},
        NtxCheckCase{"TooManyKeys", one_page(on("NAME", 10), {{0, 1, "A"}}, {.key_count = 51}), false, {"key_count"}, 1},
        NtxCheckCase{"ASlotNamedTwice", one_page(on("NAME", 10), {{0, 1, "A"}, {0, 2, "B"}}, {.slot_of = {0, 0}}), false, {"slot_table"}, 1},
        NtxCheckCase{"ASlotPastTheEnd", one_page(on("NAME", 10), {{0, 1, "A"}, {0, 2, "B"}}, {.slot_overrides = {{1, 1020}}}), false, {"slot_table", "key_past_end"}, 1},
        NtxCheckCase{"AChildOffTheBoundary", one_page(on("NAME", 10), {{0x801, 1, "A"}}, {.right_child = 0x801}), false, {"child_not_a_page", "child_not_a_page"}, 1},
        NtxCheckCase{"ALoop", one_page(on("NAME", 10), {{0x400, 1, "A"}}, {.right_child = 0x400}), false, {"child_on_path", "child_on_path"}, 1},
        NtxCheckCase{"AChildPastTheEnd", one_page(on("NAME", 10), {{0x2000, 1, "A"}}, {.right_child = 0x2400}), false, {"page_unreadable", "page_unreadable"}, 1},
        NtxCheckCase{"MixedPage", NtxBuilder(on("NAME", 10)).page(0x400, {.items = {{0x800, 1, "B"}}}).page(0x800, {.items = {{0, 2, "A"}}}).bytes(), false, {"mixed_page", "unreached_pages"}, 1},
        NtxCheckCase{"ASharedPage", NtxBuilder(on("NAME", 10)).page(0x400, {.items = {{0x800, 1, "B"}}, .right_child = 0x800}).page(0x800, {.items = {{0, 2, "A"}}}).bytes(), false, {"page_shared"}, 1},
        NtxCheckCase{"LeavesAtTwoDepths", NtxBuilder(on("NAME", 10)).page(0x400, {.items = {{0x800, 1, "M"}}, .right_child = 0xc00}).page(0x800, {.items = {{0, 2, "A"}}}).page(0xc00, {.items = {{0x1000, 3, "P"}}, .right_child = 0x1400}).page(0x1000, {.items = {{0, 4, "N"}}}).page(0x1400, {.items = {{0, 5, "Q"}}}).bytes(), false, {"leaf_depth", "leaf_depth"}, 1},
        NtxCheckCase{"TheFreePageIsNoPageLost", NtxBuilder(NtxHeaderFields{.free_page = 0x800, .key_length = 10}).page(0x400, {.items = {{0, 1, "A"}}}).page(0x800, {}).bytes(), false, NONE, 0},
        NtxCheckCase{"AnUnreachedPage", NtxBuilder(on("NAME", 10)).page(0x400, {.items = {{0, 1, "A"}}}).page(0x800, {}).bytes(), false, {"unreached_pages"}, 0},
        NtxCheckCase{"AFreePageInTheTree", one_page(NtxHeaderFields{.free_page = 0x400, .key_length = 10}, {{0, 1, "A"}}), false, {"free_page"}, 1},
        NtxCheckCase{"HalfPage", one_page(NtxHeaderFields{.key_length = 10, .half_page = 20}, {{0, 1, "A"}}), false, {"half_page"}, 0},
        NtxCheckCase{"MaxItems", one_page(NtxHeaderFields{.key_length = 10, .max_items = 40, .half_page = 20}, {{0, 1, "A"}}), false, {"max_keys"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A unique .ntx over CODE: B, A, B, A, C in records 1 to 5. Clipper's
// unique index holds the first record of each value.
Bytes codes() {
    TableBuilder builder({{"CODE", 'C', 4}});
    for (const char* code : {"B", "A", "B", "A", "C"}) builder.record({code});
    return builder.bytes();
}

struct UniqueCase {
    const char* name;
    std::vector<NtxItemFields> items;
    std::vector<std::string> kinds;
    int status;
};

class NtxUnique : public ::testing::TestWithParam<UniqueCase> {};

TEST_P(NtxUnique, HoldsEachValueOnce) {
    const UniqueCase& c = GetParam();
    const Bytes index = one_page(NtxHeaderFields{.key_length = 4, .unique = 1, .key_expression = "CODE"}, c.items);
    const CheckResult r = check_with({"--json", "test.ntx", "test.dbf"}, index, codes());
    EXPECT_EQ(finding_kinds(r.out), c.kinds) << r.out << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NtxUnique,
    ::testing::Values(
        UniqueCase{"TheFirstRecordOfEachValue", {{0, 2, "A"}, {0, 1, "B"}, {0, 5, "C"}}, NONE, 0},
        // As for .ndx: a value is held when an entry holds it, whichever record it names.
        UniqueCase{"ALaterRecordOfAValue", {{0, 4, "A"}, {0, 1, "B"}, {0, 5, "C"}}, NONE, 0},
        UniqueCase{"TwoRecordsOfOneValue", {{0, 2, "A"}, {0, 4, "A"}, {0, 1, "B"}, {0, 5, "C"}}, {"duplicate_key"}, 1},
        UniqueCase{"AValueNoEntryHolds", {{0, 2, "A"}, {0, 1, "B"}}, {"key_missing"}, 1},
        UniqueCase{"TheFirstRecordUnderAnotherKey", {{0, 2, "A"}, {0, 5, "C"}, {0, 1, "D"}}, {"key_mismatch"}, 1},
        UniqueCase{"ALaterRecordUnderAnotherKey", {{0, 2, "A"}, {0, 1, "B"}, {0, 5, "C"}, {0, 3, "D"}}, {"key_mismatch"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NtxCheckText, TheDescendingNoteSaysTheOrderIsNotChecked) {
    const CheckResult r = check_with({"test.ntx"}, forty_falling(), std::nullopt);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "test.ntx, the index alone: no damage found\n"
              "note: the header marks the index descending (1); in which order such an .ntx keeps its keys is not "
              "known, so their order is not checked\n"
              "totals: 1 page, 40 entries; damage 0, notes 1\n");
}

TEST(NtxCheckText, TheLinesNamePagesByTheirOffsets) {
    const CheckResult r = check_with({"test.ntx", "test.dbf"}, two_levels("Brown", "Jonas"), people());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "test.ntx against test.dbf: damage found\n"
              "page 0x400, entry 0: key \"Jonas\" in the index names record 2, whose key in the table is \"Jones\"\n"
              "totals: 3 pages, 4 entries, 4 records; damage 1, notes 0\n"
              "what to do: rebuild the index from its table (REINDEX in Clipper)\n");
}

TEST(NtxCheckText, TheNoteNamesDescend) {
    const CheckResult r = check_with({"test.ntx", "test.dbf"}, three_of_four("DESCEND(BORN)"), people());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("DESCEND() of a date value gives a number the check does not know"), std::string::npos) << r.out;
}

TEST(NtxCheckText, AnNtxWhoseHeaderCannotBeIsNotChecked) {
    Bytes index = one_page(NtxHeaderFields{.key_length = 10, .item_size = 20}, {{0, 1, "A"}});
    const CheckResult r = check_with({"orders.ntx"}, index, std::nullopt);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "keyrake-check: orders.ntx: not a Clipper .ntx index: the item size is not the key length "
                     "plus 8; its bytes look like no index keyrake reads\n");
}

TEST(NtxCheckText, TheOptionChoosesTheFormatOverTheName) {
    const Bytes index = one_page(on("NAME", 10), {{0, 4, "Adams"}, {0, 3, "Brown"}, {0, 2, "Jones"}, {0, 1, "Smith"}});
    const CheckResult r = check_with({"--format=ntx", "ORDERS.IDX", "test.dbf"}, index, people());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("ORDERS.IDX against test.dbf: no damage found\n", 0), 0u) << r.out;
    EXPECT_EQ(check_with({"--format=cdx", "a.ntx"}, index, std::nullopt).status, 2);
}

}  // namespace
}  // namespace keyrake::testing
