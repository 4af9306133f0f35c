// Words a user can act on: a verdict that says when keys were not compared,
// blank keys that read as blanks, numbers from text bytes that read as
// text, the entry a record is named by first, the entry size note for
// numeric keys, and the line of what to do.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "index_check/advice.hpp"
#include "index_check/finding_fields.hpp"
#include "support/check_fixtures.hpp"
#include "support/memory_tables.hpp"

namespace keyrake::testing {
namespace {

// The advice after damage: keyrake-reindex's command, with the table's name
// where it was given.
constexpr const char* REBUILD =
    "what to do: rebuild the index from its table: keyrake-reindex --force test.dbf test.ndx --like test.ndx\n";
constexpr const char* REBUILD_ALONE =
    "what to do: rebuild the index from its table: keyrake-reindex --force TABLE test.ndx --like test.ndx\n";

Bytes key(const char* text) { return text_key(text, 8); }
EntryFields leaf(std::uint32_t record, const char* text) { return {0, record, key(text)}; }

Bytes names_table(const std::vector<std::string>& names) {
    TableBuilder t({{.name = "NAME", .type = 'C', .length = 8}});
    for (const std::string& name : names) t.record({name});
    return t.bytes();
}

HeaderFields numeric_header(std::uint32_t stride = 16) {
    return {.root_page = 1, .total_pages = 2, .key_length = 8, .max_keys = 31, .key_type = 1,
            .key_record_size = stride, .key_expression = "AMOUNT"};
}

std::string text_of(const Bytes& index, const std::optional<Bytes>& table = std::nullopt) {
    return check_on(index, table, false).out;
}

TEST(CheckWords, KeysNotComparedAreNoVerdictOnThem) {
    {
        HeaderFields h = character_header(1, 2);
        h.key_expression = "NOSUCH";
        const Bytes index = IndexBuilder(h).page(1, {.entries = {leaf(1, "ADAMS"), leaf(2, "BAKER")}}).bytes();
        const Bytes table = names_table({"ADAMS", "BAKER"});
        EXPECT_EQ(text_of(index, table),
                  "test.ndx against test.dbf: no damage found in the tree; keys not compared with the table: the key "
                  "expression is not evaluated (field NOSUCH is not in the table)\n"
                  "note: the index's key expression \"NOSUCH\" is not evaluated (field NOSUCH is not in the table): "
                  "keys are not compared with the table's records\n"
                  "totals: 1 page, 2 entries, 2 records; damage 0, notes 1\n");
        const CheckResult json = check_on(index, table, true);
        EXPECT_NE(json.out.find(", \"records\": 2, \"keys_not_compared\": \"the key expression is not evaluated "
                                "(field NOSUCH is not in the table)\", \"damage\": 0, \"notes\": 1}}\n"),
                  std::string::npos)
            << json.out;
        EXPECT_EQ(json.status, 0);
        // Damage found is damage found, compared or not.
        EXPECT_EQ(text_of(index, names_table({"ADAMS", "BAKER", "CLARK"})).substr(0, 41),
                  "test.ndx against test.dbf: damage found\nr");
    }
    {
        // Entries 8 bytes apart have no room for a key at all.
        HeaderFields h = character_header(1, 2);
        h.key_record_size = 8;
        h.max_keys = 63;
        const Bytes index = IndexBuilder(h).page(1, {.entries = {{0, 1, {}}, {0, 2, {}}}}).bytes();
        EXPECT_EQ(text_of(index),
                  "test.ndx, the index alone: no damage found in the tree; keys not compared: entries 8 bytes apart "
                  "hold no key bytes\n"
                  "note: the index's entries lie 8 bytes apart where the key asks for 16: keys are compared over "
                  "the 0 bytes that fit\n"
                  "totals: 1 page, 2 entries; damage 0, notes 1\n");
        EXPECT_NE(check_on(index, std::nullopt, true)
                      .out.find("\"keys_not_compared\": \"entries 8 bytes apart hold no key bytes\""),
                  std::string::npos);
        EXPECT_EQ(text_of(index, names_table({"A", "B"})).substr(0, 91),
                  "test.ndx against test.dbf: no damage found in the tree; keys not compared with the table: e");
    }
    // Keys compared: the verdict and the summary stay as they were.
    const Bytes sound = IndexBuilder(character_header(1, 2)).page(1, {.entries = {leaf(1, "ADAMS")}}).bytes();
    EXPECT_EQ(check_on(sound, names_table({"ADAMS"}), true).out,
              "{\"summary\": {\"index\": \"test.ndx\", \"table\": \"test.dbf\", \"pages\": 1, \"entries\": 1, "
              "\"records\": 1, \"damage\": 0, \"notes\": 0}}\n");
}

TEST(CheckWords, AKeyLengthOfZeroIsDamageAndTheKeysAreComparedOverTheEntry) {
    HeaderFields h = character_header(1, 2);
    h.key_length = 0;
    const Bytes index = IndexBuilder(h).page(1, {.entries = {leaf(1, "ADAMS"), leaf(2, "BAKER")}}).bytes();
    EXPECT_EQ(text_of(index, names_table({"ADAMS", "BROWN"})),
              "test.ndx against test.dbf: damage found\n"
              "the index header's key length is 0, which leaves no key bytes to compare: keys are compared over the "
              "8 bytes the entries hold\n"
              "page 0x1, entry 1: key \"BAKER\" in the index names record 2, whose key in the table is \"BROWN\"\n"
              "totals: 1 page, 2 entries, 2 records; damage 2, notes 0\n" +
                  std::string(REBUILD));
}

TEST(CheckWords, BlankKeysReadAsBlanks) {
    HeaderFields h = character_header(1, 2);
    const Bytes index = IndexBuilder(h).page(1, {.entries = {leaf(0, ""), leaf(1, ""), leaf(2, "B")}}).bytes();
    EXPECT_EQ(text_of(index, names_table({"A", ""})),
              "test.ndx against test.dbf: damage found\n"
              "page 0x1, entry 0: key (blank) names record 0, which no table has\n"
              "page 0x1, entry 1: key (blank) in the index names record 1, whose key in the table is \"A\"\n"
              "page 0x1, entry 2: key \"B\" in the index names record 2, whose key in the table is (blank)\n"
              "totals: 1 page, 3 entries, 2 records; damage 3, notes 0\n" +
                  std::string(REBUILD));
    // A key with a blank inside keeps it; only trailing blanks go.
    const Bytes inner = IndexBuilder(h).page(1, {.entries = {leaf(0, " A")}}).bytes();
    EXPECT_EQ(text_of(inner).substr(0, 82),
              "test.ndx, the index alone: damage found\npage 0x1, entry 0: key \" A\" names record 0");
}

TEST(CheckWords, NumbersFromTextBytesReadAsText) {
    // Character keys under a header that says numbers: "ABCDEFGH" is a
    // double near 1.6e40, blanks one near 6e-154.
    const Bytes index = IndexBuilder(numeric_header())
                            .page(1, {.entries = {{0, 1, key("ABCDEFGH")}, {0, 2, key("")}, {0, 0, number_key(12.5)}}})
                            .bytes();
    EXPECT_EQ(text_of(index),
              "test.ndx, the index alone: damage found\n"
              "page 0x1, entry 1: key 6.013470016999068e-154 (the bytes \"        \") is lower than the key before "
              "it, 1.5839800103804824e+40 (the bytes \"ABCDEFGH\")\n"
              "page 0x1, entry 2: key 12.5 names record 0, which no table has\n"
              "totals: 1 page, 3 entries; damage 2, notes 0\n" +
                  std::string(REBUILD_ALONE));
}

TEST(CheckWords, TheEntrySizeNoteForNumbersSaysHowMuchOfEachKeyFits) {
    // Entries 12 bytes apart hold 4 of a number's 8 bytes.
    EXPECT_EQ(text_of(IndexBuilder(numeric_header(12)).page(1, {}).bytes()),
              "test.ndx, the index alone: no damage found\n"
              "note: the index's entries lie 12 bytes apart where the key asks for 16: only 4 of each key's 8 bytes "
              "fit, and keys are read into the next entry\n"
              "note: the index header allows 31 keys a page, where 42 fit\n"
              "totals: 1 page, 0 entries; damage 0, notes 2\n");
}

TEST(CheckWords, ARecordNamedTwiceNamesTheEntryThatNamesItFirst) {
    // A duplicate entry, then a misdirected one.
    IndexBuilder b(character_header(1, 2));
    b.page(1, {.entries = {leaf(1, "ADAMS"), leaf(1, "ADAMS"), leaf(2, "BAKER"), leaf(3, "SMITH"),
                           leaf(2, "SMITH")}});
    EXPECT_EQ(text_of(b.bytes(), names_table({"ADAMS", "BAKER", "SMITH"})),
              "test.ndx against test.dbf: damage found\n"
              "page 0x1, entry 1: the index names record 1 (key \"ADAMS\") a second time, after page 0x1, entry 0\n"
              "page 0x1, entry 4: the index names record 2 (key \"SMITH\") a second time, after page 0x1, entry 2\n"
              "page 0x1, entry 4: key \"SMITH\" in the index names record 2, whose key in the table is \"BAKER\"\n"
              "totals: 1 page, 5 entries, 3 records; damage 3, notes 0\n" +
                  std::string(REBUILD));
}

TEST(CheckWords, WhatToDoComesFromTheKindsOfDamage) {
    using check::FindingKind;
    const auto advice = [](std::initializer_list<FindingKind> kinds) {
        std::array<std::uint64_t, check::KIND_COUNT> counts{};
        for (const FindingKind kind : kinds) ++counts[static_cast<std::size_t>(kind)];
        return check::what_to_do(counts, " (REINDEX)");
    };
    const std::string rebuild = "what to do: rebuild the index from its table (REINDEX)";
    EXPECT_EQ(advice({}), "");
    EXPECT_EQ(advice({FindingKind::unreached_pages, FindingKind::total_pages, FindingKind::expression_not_evaluated,
                      FindingKind::entry_size, FindingKind::max_keys}),
              "");
    for (std::size_t k = 0; k < check::KIND_COUNT; ++k) {
        const auto kind = static_cast<FindingKind>(k);
        SCOPED_TRACE(check::kind_fields(kind).name);
        if (check::is_damage(kind) && kind != FindingKind::table_records) {
            EXPECT_EQ(advice({kind, FindingKind::unreached_pages}), rebuild);
        }
    }
    // A table that lost records is restored first: a rebuild would index
    // what is left of it.
    const std::string restore = "what to do: restore the table from a copy, then rebuild the index";
    EXPECT_EQ(advice({FindingKind::table_records}), restore);
    EXPECT_EQ(advice({FindingKind::key_mismatch, FindingKind::table_records, FindingKind::key_order}), restore);
    // The rebuild's command names the files as a shell takes them.
    EXPECT_EQ(check::reindex_command("x/ORDERS.NDX", "x/ORDERS.DBF"),
              ": keyrake-reindex --force x/ORDERS.DBF x/ORDERS.NDX --like x/ORDERS.NDX");
    EXPECT_EQ(check::reindex_command("my files/it's.ndx", std::nullopt),
              ": keyrake-reindex --force TABLE 'my files/it'\\''s.ndx' --like 'my files/it'\\''s.ndx'");
    EXPECT_EQ(check::reindex_command("-a.ndx", "$T.dbf"), ": keyrake-reindex --force '$T.dbf' ./-a.ndx --like ./-a.ndx");
    // Notes alone end with the totals; damage with the advice.
    const CheckResult sound = check_on(IndexBuilder(character_header(1, 2)).page(1, {}).bytes(), std::nullopt, false);
    EXPECT_EQ(sound.out.substr(sound.out.size() - 8), "notes 0\n");
}

}  // namespace
}  // namespace keyrake::testing
