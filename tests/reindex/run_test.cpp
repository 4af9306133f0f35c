// keyrake-reindex's run on files in memory: its command line, what it
// refuses and why, the safe write, and what it writes from the table.
#include <gtest/gtest.h>

#include <algorithm>

#include "reindex/tree_writer.hpp"
#include "support/index_builder.hpp"
#include "support/memory_reindex.hpp"
#include "support/memory_tables.hpp"

namespace keyrake::testing {
namespace {

// Record 3 is deleted and shares its age and, but for case, its name with record 1, so AGE and
// UPPER(NAME) both give a tie. Record 4 brings a negative age and a blank date. WIDE gets no value
// and is there for its width. A record takes 271 bytes: 1 for the deletion mark, then 8 + 3 + 8 +
// 1 + 250.
TableBuilder staff() {
    TableBuilder table({{"NAME", 'C', 8}, {"AGE", 'N', 3}, {"HIRED", 'D', 8}, {"OK", 'L', 1}, {"WIDE", 'C', 250}});
    table.record({"MEYER", "41", "19880301", "T"})
        .record({"ADAMS", "29", "19910715", "F"})
        .record({"meyer", "41", "19850102", "T"}, true)
        .record({"BAKER", "-3", "", "T"});
    return table;
}

// The table is the only file at the start, so a count of the files, or of one name, shows whether
// a refused run wrote something.
MemoryReindexSystem with_staff() {
    MemoryReindexSystem system;
    system.files["STAFF.DBF"] = staff().bytes();
    return system;
}

// The prefix is 17 characters, so the size test asks for some text after it; coming first, it also
// keeps back() from being called on an empty string. One line feed, and that at the end, means the
// whole message is a single line.
bool one_line(const std::string& text) {
    return text.size() > 17 && text.rfind("keyrake-reindex: ", 0) == 0 &&
           std::count(text.begin(), text.end(), '\n') == 1 && text.back() == '\n';
}

TEST(ReindexRun, RefusesABadCommandLineInOneLine) {
    // In order: no arguments, no output name, no source for the key, --expr without its value,
    // --expr beside --like, --expr twice, --unique beside --like, a third file name, and an
    // unknown option. --unique does not go with --like because the flag then comes from the old
    // header.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"STAFF.DBF"},
        {"STAFF.DBF", "OUT.NDX"},
        {"STAFF.DBF", "OUT.NDX", "--expr"},
        {"STAFF.DBF", "OUT.NDX", "--expr", "NAME", "--like", "OLD.NDX"},
        {"STAFF.DBF", "OUT.NDX", "--expr", "NAME", "--expr", "AGE"},
        {"STAFF.DBF", "OUT.NDX", "--like", "OLD.NDX", "--unique"},
        {"STAFF.DBF", "OUT.NDX", "EXTRA", "--expr", "NAME"},
        {"STAFF.DBF", "OUT.NDX", "--expr", "NAME", "--fast"},
    };
    for (const auto& arguments : cases) {
        // A fresh system for each case, so a file left by one command line cannot hide in the
        // count of the next.
        MemoryReindexSystem system = with_staff();
        ReindexResult result = reindex_with(system, arguments);
        SCOPED_TRACE(result.err);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(one_line(result.err));
        EXPECT_NE(result.err.find("usage: keyrake-reindex"), std::string::npos);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(system.files.size(), 1u);
    }
}

TEST(ReindexRun, HelpAndVersionGoToStandardOutput) {
    // No files at all: both options must answer without a table to read.
    MemoryReindexSystem system;
    ReindexResult help = reindex_with(system, {"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 can match only at the start, so this tests for a prefix and leaves the
    // rest of the help text open.
    EXPECT_EQ(help.out.rfind("usage: keyrake-reindex [--force] TABLE OUT.NDX --like OLD.NDX\n", 0), 0u);
    EXPECT_EQ(help.err, "");
    ReindexResult version = reindex_with(system, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "keyrake-reindex " KEYRAKE_VERSION "\n");
}

TEST(ReindexRun, WritesTheIndexOfEveryRecordWithASummary) {
    MemoryReindexSystem system = with_staff();
    ReindexResult result = reindex_with(system, {"STAFF.DBF", "STAFF.NDX", "--expr", "UPPER(NAME)"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "STAFF.NDX: 4 records read, 4 keys written, 2 pages, key UPPER(NAME) (character, 8 bytes)\n");
    // The deleted record 3 is there: an index holds it until the table is packed.
    HeaderFields header{.root_page = 1, .total_pages = 2, .key_length = 8, .max_keys = 31, .key_type = 0,
                        .key_record_size = 16, .key_expression = "UPPER(NAME) "};
    // UPPER makes the name of record 3 equal to that of record 1, and equal keys go in record
    // order, so 1 comes before 3. Each entry takes 16 bytes: 4 for a page number, 0 in a leaf, 4
    // for the record number and 8 for the key. The expression in the header ends in a blank that
    // the command line did not give. The two pages are the header and this leaf, which is also the
    // root.
    Bytes expected = IndexBuilder(header)
                         .poke(9, {'C'})
                         .page(1, {{{0, 2, text_key("ADAMS", 8)},
                                    {0, 4, text_key("BAKER", 8)},
                                    {0, 1, text_key("MEYER", 8)},
                                    {0, 3, text_key("MEYER", 8)}}})
                         .bytes();
    EXPECT_EQ(system.files["STAFF.NDX"], expected);
    // The layout set out by hand above is itself held to the checker's rules, against the table it
    // was built from.
    CheckResult check = check_on(expected, staff().bytes(), false);
    EXPECT_EQ(check.status, 0) << check.out;
}

TEST(ReindexRun, KeyTypeAndLengthFollowTheExpression) {
    struct Case {
        const char* expression;
        bool unique;
        // Looked for together with the line end after it, so a summary that says more than this,
        // such as an unexpected "unique", does not match.
        const char* summary_key;
        std::vector<std::uint32_t> records;  // in key order
    };
    // Records 1 and 3 are both 41, so AGE gives 4 (-3), 2 (29), 1, 3. STR gives the same order as
    // text because '-' sorts before the digits: " -3.0", " 29.0", " 41.0". The blank date of
    // record 4 comes first in both HIRED cases, as a number and as text. With --unique the first
    // record of a tie stays and the later one is dropped, so record 3 is missing from both unique
    // cases.
    const Case cases[] = {
        {"AGE", false, "AGE (numeric)", {4, 2, 1, 3}},
        {"HIRED", false, "HIRED (numeric)", {4, 3, 1, 2}},  // a blank date is day 0
        {"DTOS(HIRED)+NAME", false, "DTOS(HIRED)+NAME (character, 16 bytes)", {4, 3, 1, 2}},
        {"STR(AGE,5,1)", false, "STR(AGE,5,1) (character, 5 bytes)", {4, 2, 1, 3}},
        {"UPPER(NAME)", true, "UPPER(NAME) (character, 8 bytes, unique)", {2, 4, 1}},
        {"AGE", true, "AGE (numeric, unique)", {4, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        MemoryReindexSystem system = with_staff();
        std::vector<std::string> arguments = {"STAFF.DBF", "OUT.NDX", "--expr", c.expression};
        if (c.unique) arguments.push_back("--unique");
        ReindexResult result = reindex_with(system, arguments);
        // An ASSERT, not an EXPECT: the lines below index into the output's bytes and need a
        // finished index there.
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(std::string("key ") + c.summary_key + "\n"), std::string::npos) << result.out;
        const Bytes& index = system.files["OUT.NDX"];
        // The size of one entry, low byte first, at bytes 18 and 19 of the header. It varies with
        // the key: 16 for an 8-byte key, 24 for the 16 bytes of DTOS(HIRED)+NAME.
        const std::uint16_t stride = static_cast<std::uint16_t>(index[18] | index[19] << 8);
        std::vector<std::uint32_t> records;
        // Page 1 starts at byte 512 with its count of entries in 4 bytes; in each entry the record
        // number follows a 4-byte page number. With a stride of 16, entry 1 has its record number
        // at 512 + 4 + 16 + 4 = 536. Reading only the low byte of the count and of the record
        // number is enough, as neither passes 4 here.
        for (std::size_t i = 0; i < index[512]; ++i) records.push_back(index[512 + 4 + i * stride + 4]);
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(index[23], c.unique ? 1 : 0);
        CheckResult check = check_on(index, staff().bytes(), false);
        EXPECT_EQ(check.status, 0) << check.out;
    }
}

TEST(ReindexRun, RefusesAnExpressionItCannotIndexOn) {
    // The messages are matched as prefixes, so those ending in a colon leave the reason after it
    // open. WIDE fails on size: with 8 bytes for the page and record numbers, two of its entries
    // need 2 * 258 = 516 bytes, more than a page of 512.
    const std::pair<const char*, const char*> cases[] = {
        {"SALARY", "cannot index on SALARY: "},
        {"OK", "cannot index on OK: it gives a logical value, which no index key holds"},
        {"WIDE", "cannot index on WIDE: its keys of 250 bytes are wider than a page can hold two of"},
        {"TRIM(\"\")", "cannot index on TRIM(\"\"): it gives an empty key"},
        {"NAME+", "cannot index on NAME+: "},
    };
    for (const auto& [expression, message] : cases) {
        MemoryReindexSystem system = with_staff();
        ReindexResult result = reindex_with(system, {"STAFF.DBF", "OUT.NDX", "--expr", expression});
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(one_line(result.err)) << result.err;
        EXPECT_EQ(result.err.rfind(std::string("keyrake-reindex: ") + message, 0), 0u) << result.err;
        EXPECT_EQ(system.files.count("OUT.NDX"), 0u);
        // Besides no file under the name, no output may be left pending.
        EXPECT_FALSE(system.output.has_value());
    }
}

TEST(ReindexRun, NeverReplacesAFileUnlessForcedAndNeverTheTable) {
    MemoryReindexSystem system = with_staff();
    // Three bytes that are no index: the refusal rests on the file being there, not on what it
    // holds.
    system.files["OUT.NDX"] = {1, 2, 3};
    ReindexResult result = reindex_with(system, {"STAFF.DBF", "OUT.NDX", "--expr", "NAME"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "keyrake-reindex: OUT.NDX exists; --force replaces it\n");
    EXPECT_EQ(system.files["OUT.NDX"], Bytes({1, 2, 3}));

    result = reindex_with(system, {"--force", "STAFF.DBF", "OUT.NDX", "--expr", "NAME"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The header page and one leaf, 2 * 512 bytes, in place of the three bytes.
    EXPECT_EQ(system.files["OUT.NDX"].size(), 1024u);

    // A copy, not a reference, so that the comparison after the run is with the bytes from before
    // it.
    const Bytes table = system.files["STAFF.DBF"];
    // --force is given, so only the rule that the output must not be the table can refuse this
    // run.
    result = reindex_with(system, {"--force", "STAFF.DBF", "STAFF.DBF", "--expr", "NAME"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "keyrake-reindex: STAFF.DBF is the table; the table is never written\n");
    EXPECT_EQ(system.files["STAFF.DBF"], table);
}

TEST(ReindexRun, AFailedWriteLeavesNothingUnderTheName) {
    for (bool at_commit : {false, true}) {
        MemoryReindexSystem system = with_staff();
        // The index would be 1024 bytes, so a limit of 512 makes the write fail part way through.
        // UINT64_MAX is out of reach, which leaves the commit as the one step that fails.
        system.fail_write_from = at_commit ? UINT64_MAX : 512;
        system.fail_commit = at_commit;
        ReindexResult result = reindex_with(system, {"STAFF.DBF", "OUT.NDX", "--expr", "NAME"});
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(one_line(result.err)) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(system.files.count("OUT.NDX"), 0u);
        // The unfinished output must be gone as well, and not merely lack its final name.
        EXPECT_FALSE(system.output.has_value());
    }
}

TEST(ReindexRun, LikeTakesTheExpressionAndUniqueFlagOfTheOldHeader) {
    MemoryReindexSystem system = with_staff();
    // The flag is 0x40 and not the 1 that --unique writes, and the expression is in lower case, so
    // the test can tell a copy of the old header's values from values made anew.
    HeaderFields old{.key_length = 8, .key_type = 0, .unique_flag = 0x40, .key_expression = "upper(name)"};
    system.files["OLD.NDX"] = IndexBuilder(old).page(1, {}).bytes();
    ReindexResult result = reindex_with(system, {"STAFF.DBF", "NEW.NDX", "--like", "OLD.NDX"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Three keys from four records: the old flag makes the index unique, and record 3 ties with
    // record 1. The old index has no entries, so the keys can only come from the table.
    EXPECT_EQ(result.out, "NEW.NDX: 4 records read, 3 keys written, 2 pages, key upper(name) (character, 8 bytes, unique)\n");
    const Bytes& index = system.files["NEW.NDX"];
    // The length 12 is given so that the string takes in the zero byte after the 11 letters. It
    // shows that the text is copied with its case kept and with no blank added, unlike an
    // expression from --expr.
    EXPECT_EQ(std::string(index.begin() + 24, index.begin() + 36), std::string("upper(name)\0", 12));
    EXPECT_EQ(index[23], 0x40);
}

TEST(ReindexRun, LikeSaysWhereTheOldHeaderDisagrees) {
    MemoryReindexSystem system = with_staff();
    // HIRED gives numeric keys, while this header claims character keys of 8 bytes. The expression
    // decides, the run succeeds, and the summary reports the difference.
    HeaderFields old{.key_length = 8, .key_type = 0, .key_expression = "HIRED"};
    system.files["OLD.NDX"] = IndexBuilder(old).page(1, {}).bytes();
    ReindexResult result = reindex_with(system, {"STAFF.DBF", "NEW.NDX", "--like", "OLD.NDX"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "NEW.NDX: 4 records read, 4 keys written, 2 pages, key HIRED (numeric); "
                          "OLD.NDX said character keys of 8 bytes\n");
}

TEST(ReindexRun, LikeNeedsAnOldHeaderThatGivesTheExpression) {
    // The expression starts at byte 24 of the 512-byte header page, so 488 letters fill it to its
    // last byte and leave no room for the zero that ends it.
    HeaderFields endless{.key_expression = std::string(488, 'A')};
    HeaderFields empty{.key_expression = ""};
    // The hex escape stops at the M, which is no hex digit, so the string holds a single byte of
    // value 1 between "NA" and "ME".
    HeaderFields control{.key_expression = "NA\x01ME"};
    const std::pair<Bytes, const char*> cases[] = {
        {Bytes(100, 0), "keyrake-reindex: OLD.NDX: its header page cannot be read (shorter than a page); give the key with --expr\n"},
        {IndexBuilder(endless).bytes(), "keyrake-reindex: OLD.NDX: its key expression has no end in the header page; give the key with --expr\n"},
        {IndexBuilder(empty).bytes(), "keyrake-reindex: OLD.NDX: its key expression is empty; give the key with --expr\n"},
        {IndexBuilder(control).bytes(), "keyrake-reindex: OLD.NDX: its key expression holds the byte 1, which no expression has; give the key with --expr\n"},
    };
    for (const auto& [bytes, message] : cases) {
        MemoryReindexSystem system = with_staff();
        system.files["OLD.NDX"] = bytes;
        ReindexResult result = reindex_with(system, {"STAFF.DBF", "NEW.NDX", "--like", "OLD.NDX"});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, message);
        EXPECT_EQ(system.files.count("NEW.NDX"), 0u);
    }
}

TEST(ReindexRun, RefusesWhatIsNoTable) {
    // The first table is too short for a header to be read from it. The second has a header whose
    // record length of 4 contradicts its own fields, which need 271 bytes with the deletion mark.
    const std::pair<Bytes, const char*> cases[] = {
        {Bytes(10, 3), "keyrake-reindex: BAD.DBF: it holds 10 bytes, fewer than a table header\n"},
        {[] { TableBuilder t = staff(); t.record_length = 4; return t.bytes(); }(),
         "keyrake-reindex: BAD.DBF: its fields take 271 bytes of a record of 4\n"},
    };
    for (const auto& [bytes, message] : cases) {
        MemoryReindexSystem system;
        system.files["BAD.DBF"] = bytes;
        ReindexResult result = reindex_with(system, {"BAD.DBF", "NEW.NDX", "--expr", "NAME"});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, message);
    }
    MemoryReindexSystem system;
    ReindexResult result = reindex_with(system, {"NONE.DBF", "NEW.NDX", "--expr", "NAME"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "keyrake-reindex: NONE.DBF: it cannot be opened (planted failure)\n");
}

// A table cut short: the records it holds whole are indexed, and a note says so.
TEST(ReindexRun, RebuildsACutTableFromTheRecordsItHoldsWithANote) {
    Bytes table = staff().bytes();
    // What stays is the header, records 1 and 2, and 171 bytes of record 3. The header is
    // untouched and still claims 4 records; the partial record must not be counted.
    table.resize(table.size() - 1 - 271 - 100);  // the end byte, the last record and part of the one before
    MemoryReindexSystem system;
    system.files["CUT.DBF"] = table;
    ReindexResult result = reindex_with(system, {"CUT.DBF", "CUT.NDX", "--expr", "NAME"});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "keyrake-reindex: note: CUT.DBF holds 2 whole records of the 4 its header claims; "
                          "the index holds those it holds\n");
    EXPECT_EQ(result.out, "CUT.NDX: 2 records read, 2 keys written, 2 pages, key NAME (character, 8 bytes)\n");
    // keyrake-check finds the table cut short, and nothing wrong with the index.
    CheckResult check = check_on(system.files["CUT.NDX"], table, true);
    // Only the first line of the output is compared, the finding on the table's length. The totals
    // looked for next allow that one damage and no other.
    EXPECT_EQ(check.out.substr(0, check.out.find('\n')),
              R"({"finding": "table_records", "header": 4, "file": 2})");
    EXPECT_NE(check.out.find(R"("damage": 1, "notes": 0)"), std::string::npos) << check.out;
}

// On a terminal, progress on standard error, each line over the last and
// the last cleared; elsewhere none.
TEST(ReindexRun, ShowsProgressOnATerminalOnly) {
    for (bool terminal : {false, true}) {
        MemoryReindexSystem system = with_staff();
        system.progress = terminal;
        // With a step of 2, the four records give two lines of progress, after records 2 and 4.
        ReindexResult result = reindex_with(system, {"STAFF.DBF", "OUT.NDX", "--expr", "NAME"}, {.progress_every = 2});
        ASSERT_EQ(result.status, 0);
        // A carriage return goes back to the start of the line so that each text overwrites the
        // last, and ESC [ K then erases what is left. There is no line feed, so nothing of the
        // progress stays on the screen.
        EXPECT_EQ(result.err, terminal ? "\rkeyrake-reindex: 2 of 4 records read\rkeyrake-reindex: 4 of 4 records read\r\x1b[K"
                                       : "");
    }
}

// A record past the count its header claims: the index holds the records
// counted, as dBASE reads them, and a note says there is more.
TEST(ReindexRun, NotesRecordsPastTheClaimedCount) {
    TableBuilder table = staff();
    // The builder holds four records, so the fourth lies whole in the file beyond the claimed
    // count.
    table.claimed_records = 3;
    MemoryReindexSystem system;
    system.files["MORE.DBF"] = table.bytes();
    ReindexResult result = reindex_with(system, {"MORE.DBF", "MORE.NDX", "--expr", "NAME"});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "keyrake-reindex: note: MORE.DBF holds more than the 3 records its header claims; "
                          "the index holds those 3\n");
    EXPECT_EQ(result.out, "MORE.NDX: 3 records read, 3 keys written, 2 pages, key NAME (character, 8 bytes)\n");
    // The end byte alone after the last record is no record.
    table.claimed_records = 4;
    system.files["MORE.DBF"] = table.bytes();
    // --force is needed because the first run left MORE.NDX behind. The claim now matches the
    // records, so the note must be gone.
    result = reindex_with(system, {"--force", "MORE.DBF", "MORE.NDX", "--expr", "NAME"});
    EXPECT_EQ(result.err, "");
}

// Past the memory budget, the keys go through sorted runs: the same bytes.
TEST(ReindexRun, SortedRunsOnDiskGiveTheSameIndex) {
    TableBuilder table({{"CODE", 'C', 6}});
    // 7919 shares no factor with 1000, so each 1000 steps give every value from 0 to 999 once, out
    // of order: 0, 919, 838 and so on. Over 5000 records each key comes five times, which tests
    // the order of ties too.
    for (int i = 0; i < 5000; ++i) table.record({std::to_string((i * 7919) % 1000)});
    MemoryReindexSystem system;
    system.files["BIG.DBF"] = table.bytes();
    ReindexResult in_memory = reindex_with(system, {"BIG.DBF", "A.NDX", "--expr", "CODE"});
    ASSERT_EQ(in_memory.status, 0);
    EXPECT_EQ(system.scratch_space.opened, 0u);
    // An item is the 6-byte key and a 4-byte record number, so 5000 of them take 50000 bytes, far
    // over a budget of 4096. The first run stayed within the default budget and opened no scratch
    // space.
    ReindexResult on_disk = reindex_with(system, {"BIG.DBF", "B.NDX", "--expr", "CODE"}, {.sort_budget = 4096});
    ASSERT_EQ(on_disk.status, 0) << on_disk.err;
    EXPECT_EQ(system.scratch_space.opened, 1u);
    // Equal keys are ordered by record number, so where the sorting was done leaves no trace in
    // the bytes.
    EXPECT_EQ(system.files["A.NDX"], system.files["B.NDX"]);
    CheckResult check = check_on(system.files["B.NDX"], table.bytes(), false);
    EXPECT_EQ(check.status, 0) << check.out;

    // Set only now, so that the runs above succeed. The failed sort must end the command before
    // anything appears under C.NDX.
    system.scratch_space.fail_append_from = 1000;
    ReindexResult failed = reindex_with(system, {"BIG.DBF", "C.NDX", "--expr", "CODE"}, {.sort_budget = 4096});
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.err, "keyrake-reindex: sorting the keys failed: no space left\n");
    EXPECT_EQ(system.files.count("C.NDX"), 0u);
}

}  // namespace
}  // namespace keyrake::testing
