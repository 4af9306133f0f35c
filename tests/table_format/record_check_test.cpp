// The record checks: fixtures of a table and the leaf entries an index walk
// would report, and the findings each gives.
#include <gtest/gtest.h>

#include "support/index_builder.hpp"
#include "support/table_builder.hpp"
#include "table_format/findings_text.hpp"

namespace keyrake::testing {
namespace {

using Lines = std::vector<std::string>;

// Five records with the codes A B A C B; record 4 is deleted.
std::vector<std::uint8_t> codes_table() {
    TableBuilder builder({{"CODE", 'C', 4}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8}});
    builder.record({"A", "1.50", "20000101"})
        .record({"B", "-0.00", "19970909"})
        .record({"A", "", "20000101"})
        .record({"C", "2.675", ""}, true)
        .record({"B", "1e2", "19000301"});
    return builder.bytes();
}

LeafEntry text_entry(std::uint32_t entry, std::uint32_t record, const std::string& key) {
    return {1, entry, record, text_key(key, key.size())};
}

LeafEntry number_entry(std::uint32_t entry, std::uint32_t record, double key) {
    return {2, entry, record, number_key(key)};
}

struct Case {
    const char* name;
    std::string expression;
    KeyKind kind;
    std::uint16_t key_length;
    bool unique;
    std::vector<LeafEntry> entries;
    Lines findings;
};

std::vector<Case> cases() {
    auto all_codes = [] {
        return std::vector<LeafEntry>{text_entry(0, 1, "A"), text_entry(1, 3, "A"), text_entry(2, 2, "B"),
                                      text_entry(3, 5, "B"), text_entry(4, 4, "C")};
    };
    std::vector<Case> list;
    list.push_back({"sound", "CODE", KeyKind::character, 4, false, all_codes(), {}});
    list.push_back({"expression with trailing blank, lower case", "code ", KeyKind::character, 4, false,
                    all_codes(), {}});
    auto past = all_codes();
    past.push_back(text_entry(5, 6, "D"));
    past.push_back(text_entry(6, 0, "D"));  // record 0 is the walk's to report
    list.push_back({"record past the end", "CODE", KeyKind::character, 4, false, past,
                    {"record_past_end page=1 entry=5 record=6 key='D   '"}});
    auto twice = all_codes();
    twice.push_back(text_entry(5, 3, "A"));
    list.push_back({"record twice", "CODE", KeyKind::character, 4, false, twice,
                    {"record_twice page=1 entry=5 record=3 key='A   '"}});
    auto twice_elsewhere = all_codes();
    twice_elsewhere.push_back(text_entry(5, 3, "Q"));
    list.push_back({"record twice, the second entry under another key: compared too", "CODE", KeyKind::character, 4,
                    false, twice_elsewhere,
                    {"record_twice page=1 entry=5 record=3 key='Q   '",
                     "key_mismatch page=1 entry=5 record=3 key='Q   ' table='A   '"}});
    auto seconds = all_codes();
    seconds.push_back(text_entry(5, 5, "Z"));
    seconds.push_back(text_entry(6, 1, "Y"));
    seconds.push_back(text_entry(7, 5, "B"));
    list.push_back({"second entries compared in record order, each with its own record", "CODE",
                    KeyKind::character, 4, false, seconds,
                    {"record_twice page=1 entry=5 record=5 key='Z   '",
                     "record_twice page=1 entry=6 record=1 key='Y   '",
                     "record_twice page=1 entry=7 record=5 key='B   '",
                     "key_mismatch page=1 entry=6 record=1 key='Y   ' table='A   '",
                     "key_mismatch page=1 entry=5 record=5 key='Z   ' table='B   '"}});
    list.push_back({"records missing, as runs", "CODE", KeyKind::character, 4, false,
                    {text_entry(0, 3, "A"), text_entry(1, 2, "B")},
                    {"record_missing record=1 through=1", "record_missing record=4 through=5"}});
    list.push_back({"no entries", "CODE", KeyKind::character, 4, false, {},
                    {"record_missing record=1 through=5"}});
    auto mismatch = all_codes();
    mismatch[4] = text_entry(4, 4, "X");
    list.push_back({"key mismatch", "CODE", KeyKind::character, 4, false, mismatch,
                    {"key_mismatch page=1 entry=4 record=4 key='X   ' table='C   '"}});
    list.push_back({"long keys, compared by hash and shown whole", "CODE+CODE+'!'", KeyKind::character, 9,
                    false,
                    {text_entry(0, 1, "A   A   !"), text_entry(1, 3, "A   A   !"), text_entry(2, 2, "B   B   !"),
                     text_entry(3, 5, "B   B   ?"), text_entry(4, 4, "C   C   !")},
                    {"key_mismatch page=1 entry=3 record=5 key='B   B   ?' table='B   B   !'"}});
    list.push_back({"key cut to the key length", "CODE+'tail'", KeyKind::character, 5, false,
                    {text_entry(0, 1, "A   t"), text_entry(1, 3, "A   t"), text_entry(2, 2, "B   t"),
                     text_entry(3, 5, "B   t"), text_entry(4, 4, "C   t")},
                    {}});
    list.push_back({"keys of varying length, padded with blanks", "TRIM(DTOS(BORN))+'.'", KeyKind::character,
                    10, false,
                    {text_entry(0, 4, "."), text_entry(1, 5, "19000301."), text_entry(2, 2, "19970909."),
                     text_entry(3, 1, "20000101."), text_entry(4, 3, "20000101.")},
                    {}});
    list.push_back({"STR with decimals that do not fit: fewer decimals, no asterisks", "STR(AMOUNT,3,2)",
                    KeyKind::character, 3, false,
                    {text_entry(0, 2, "0.0"), text_entry(1, 3, "0.0"), text_entry(2, 1, "1.5"),
                     text_entry(3, 5, "100"), text_entry(4, 4, "2.7")},
                    {}});
    list.push_back({"unique: only a key value's first record has an entry", "CODE", KeyKind::character, 4,
                    true, {text_entry(0, 1, "A"), text_entry(1, 2, "B"), text_entry(2, 4, "C")}, {}});
    list.push_back({"unique: the first record of a key no leaf holds", "CODE", KeyKind::character, 4, true,
                    {text_entry(0, 2, "B"), text_entry(1, 4, "C")}, {"key_missing record=1 table='A   '"}});
    list.push_back({"unique: long keys missing", "CODE+'.....'", KeyKind::character, 9, true,
                    {text_entry(0, 1, "A   .....")},
                    {"key_missing record=2 table='B   .....'", "key_missing record=4 table='C   .....'"}});
    list.push_back({"unique: a key held for another record", "CODE", KeyKind::character, 4, true,
                    {text_entry(0, 3, "A"), text_entry(1, 2, "B"), text_entry(2, 4, "C")}, {}});
    list.push_back({"unique: a record named under another key is key_mismatch alone", "CODE", KeyKind::character, 4,
                    true, {text_entry(0, 1, "X"), text_entry(1, 2, "B"), text_entry(2, 4, "C")},
                    {"key_mismatch page=1 entry=0 record=1 key='X   ' table='A   '"}});
    list.push_back({"unique: a key held by an entry of a record of another key", "CODE", KeyKind::character, 4, true,
                    {text_entry(0, 1, "B"), text_entry(1, 4, "C")},
                    {"key_mismatch page=1 entry=0 record=1 key='B   ' table='A   '"}});
    list.push_back({"unique: the first record unnamed, a later one named under another key", "CODE",
                    KeyKind::character, 4, true,
                    {text_entry(0, 2, "B"), text_entry(1, 4, "C"), text_entry(2, 3, "Z")},
                    {"key_mismatch page=1 entry=2 record=3 key='Z   ' table='A   '",
                     "key_missing record=1 table='A   '"}});
    list.push_back({"unique: a key held by a second entry", "CODE", KeyKind::character, 4, true,
                    {text_entry(0, 1, "A"), text_entry(1, 4, "C"), text_entry(2, 1, "B")},
                    {"record_twice page=1 entry=2 record=1 key='B   '",
                     "key_mismatch page=1 entry=2 record=1 key='B   ' table='A   '"}});
    list.push_back({"numeric: values as the fields' text reads", "AMOUNT", KeyKind::numeric, 8, false,
                    {number_entry(0, 1, 1.5), number_entry(1, 2, 0.0), number_entry(2, 3, 0.0),
                     number_entry(3, 4, 2.675), number_entry(4, 5, 100)},
                    {}});
    list.push_back({"numeric: mismatch", "AMOUNT", KeyKind::numeric, 8, false,
                    {number_entry(0, 1, 1.5), number_entry(1, 2, 0.0), number_entry(2, 3, 0.0),
                     number_entry(3, 4, 2.68), number_entry(4, 5, 100)},
                    {"key_mismatch page=2 entry=3 record=4 key='2.6800000000000002' table='2.6749999999999998'"}});
    list.push_back({"numeric: dates as Julian days", "BORN", KeyKind::numeric, 8, false,
                    {number_entry(0, 1, 2451545), number_entry(1, 2, 2450701), number_entry(2, 3, 2451545),
                     number_entry(3, 4, 0), number_entry(4, 5, 2415080)},
                    {}});
    list.push_back({"unique numeric: -0 and 0 are one key", "AMOUNT", KeyKind::numeric, 8, true,
                    {number_entry(0, 1, 1.5), number_entry(1, 3, 0.0), number_entry(2, 4, 2.675)},
                    {"key_missing record=5 table='100'"}});
    list.push_back({"field not in the table: the record checks still run", "NOSUCH", KeyKind::character, 4,
                    false, {text_entry(0, 1, "Z"), text_entry(1, 9, "Z")},
                    {"expression_not_evaluated 'NOSUCH': field NOSUCH is not in the table",
                     "record_past_end page=1 entry=1 record=9 key='Z   '", "record_missing record=2 through=5"}});
    list.push_back({"numeric expression, character keys", "AMOUNT", KeyKind::character, 8, false, {},
                    {"expression_not_evaluated 'AMOUNT': it gives a numeric value, and the index holds "
                     "character keys",
                     "record_missing record=1 through=5"}});
    list.push_back({"character expression, numeric keys", "CODE", KeyKind::numeric, 8, true, {},
                    {"expression_not_evaluated 'CODE': it gives a character value, and the index holds "
                     "numeric keys"}});
    return list;
}

TEST(RecordCheck, Findings) {
    std::vector<std::uint8_t> table = codes_table();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> expression(c.expression.begin(), c.expression.end());
        check::IndexKeys keys{c.kind, c.key_length, c.unique, expression};
        FindingsText findings;
        findings.numeric = c.kind == KeyKind::numeric;
        check_table_in_memory(table, keys, c.entries, findings);
        EXPECT_EQ(findings.lines, c.findings);
    }
}

TEST(RecordCheck, AClaimOfFourBillionRecordsHoldsWhatTheFileHolds) {
    TableBuilder builder({{"CODE", 'C', 4}});
    builder.record({"A"}).record({"B"});
    builder.claimed_records = 0xFFFFFFFFu;
    std::vector<std::uint8_t> expression = {'C', 'O', 'D', 'E'};
    check::IndexKeys keys{KeyKind::character, 4, false, expression};
    FindingsText findings;
    std::vector<LeafEntry> entries = {text_entry(0, 1, "A"), text_entry(1, 2, "B"),
                                      text_entry(2, 0xFFFFFFFFu, "C")};
    check_table_in_memory(builder.bytes(), keys, entries, findings);
    // The count is the table's own damage, named once; the records past the
    // two the file holds are past its end.
    EXPECT_EQ(findings.lines, (Lines{"table_records header=4294967295 file=2",
                                     "record_past_end page=1 entry=2 record=4294967295 key='C   '"}));
}

TEST(RecordCheck, AReadThatFailsMidwayEndsTheCheck) {
    TableBuilder builder({{"CODE", 'C', 4}});
    for (int i = 0; i < 20000; ++i) builder.record({"A"});
    MemoryTable source(builder.bytes());
    std::vector<std::uint8_t> expression = {'C', 'O', 'D', 'E'};
    check::IndexKeys keys{KeyKind::character, 4, false, expression};
    FindingsText findings;
    check::TableCheck check(source, keys, findings);
    ASSERT_EQ(check.open(), check::TableProblem::none);
    source.fail_from = 65000;  // the second block of records starts past it
    EXPECT_FALSE(check.finish());
}

TEST(RecordCheck, SlotsAreSixteenBytes) {
    // The memory bound: one slot per record.
    EXPECT_EQ(sizeof(check::TableCheck::Slot), 16u);
}

}  // namespace
}  // namespace keyrake::testing
