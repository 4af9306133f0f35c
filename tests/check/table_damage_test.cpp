// A table whose header disagrees with its file: the header counts records
// the file does not hold. That is the table's own damage, reported once,
// and the record checks go on with the records the file holds.
#include <gtest/gtest.h>

#include <sstream>

#include "support/check_fixtures.hpp"
#include "support/memory_files.hpp"
#include "support/memory_tables.hpp"

namespace keyrake::testing {
namespace {

Bytes key(const std::string& text) { return text_key(text, 8); }

std::string name_of(std::uint32_t record) { return "N" + std::to_string(100 + record); }

// A leaf at page 1 naming records 1 to `count`, in key order.
Bytes index_of(std::uint32_t count) {
    IndexBuilder b(character_header(1, 2));
    PageFields leaf;
    for (std::uint32_t r = 1; r <= count; ++r) leaf.entries.push_back({0, r, key(name_of(r))});
    b.page(1, leaf);
    return b.bytes();
}

TableBuilder table_of(std::uint32_t count) {
    TableBuilder t({{.name = "NAME", .type = 'C', .length = 8}});
    for (std::uint32_t r = 1; r <= count; ++r) t.record({name_of(r)});
    return t;
}

// The header of table_of: 32 + 32 + 1 bytes; records of 9.
constexpr std::size_t HEADER = 65, RECORD = 9;

std::string without_summary(const std::string& out) {
    const std::size_t at = out.rfind("{\"summary\": ");
    return at == std::string::npos ? out : out.substr(0, at);
}

struct TableCase {
    const char* name;
    Bytes table;
    std::string findings;  // the --json lines, the summary left out
};

std::vector<TableCase> table_cases() {
    std::vector<TableCase> cases;
    const Bytes sound = table_of(3).bytes();
    cases.push_back({"sound", sound, ""});

    Bytes no_end = sound;
    no_end.pop_back();
    cases.push_back({"no end byte after the records", no_end, ""});

    Bytes padded = sound;
    padded.resize(padded.size() + 1000, 0);
    cases.push_back({"zeros after the end byte", padded, ""});

    Bytes trailing = no_end;
    for (char c : std::string("junk")) trailing.push_back(static_cast<std::uint8_t>(c));
    cases.push_back({"bytes other than the end byte after the records", trailing, ""});

    TableBuilder appended = table_of(4);
    appended.claimed_records = 3;
    cases.push_back({"a record appended, the count left as it was", appended.bytes(), ""});

    Bytes cut = sound;
    cut.resize(HEADER + 2 * RECORD + 4);
    cases.push_back({"the last record cut short", cut,
                     "{\"finding\": \"table_records\", \"header\": 3, \"file\": 2}\n"
                     "{\"finding\": \"record_past_end\", \"page\": 1, \"entry\": 2, \"record\": 3}\n"});

    Bytes whole_record_gone = sound;
    whole_record_gone.resize(HEADER + 2 * RECORD);
    cases.push_back({"the last record gone", whole_record_gone,
                     "{\"finding\": \"table_records\", \"header\": 3, \"file\": 2}\n"
                     "{\"finding\": \"record_past_end\", \"page\": 1, \"entry\": 2, \"record\": 3}\n"});

    TableBuilder huge = table_of(3);
    huge.claimed_records = 0xFFFFFFFFu;
    cases.push_back({"a count of 4 billion", huge.bytes(),
                     "{\"finding\": \"table_records\", \"header\": 4294967295, \"file\": 3}\n"});

    TableBuilder far_header = table_of(3);
    far_header.header_length = 4000;
    cases.push_back({"a header length past the end", far_header.bytes(),
                     "{\"finding\": \"table_records\", \"header\": 3, \"file\": 0}\n"
                     "{\"finding\": \"record_past_end\", \"page\": 1, \"entry\": 0, \"record\": 1}\n"
                     "{\"finding\": \"record_past_end\", \"page\": 1, \"entry\": 1, \"record\": 2}\n"
                     "{\"finding\": \"record_past_end\", \"page\": 1, \"entry\": 2, \"record\": 3}\n"});

    TableBuilder long_records = table_of(3);
    long_records.record_length = 60000;
    cases.push_back({"a record length past the end", long_records.bytes(),
                     "{\"finding\": \"table_records\", \"header\": 3, \"file\": 0}\n"
                     "{\"finding\": \"record_past_end\", \"page\": 1, \"entry\": 0, \"record\": 1}\n"
                     "{\"finding\": \"record_past_end\", \"page\": 1, \"entry\": 1, \"record\": 2}\n"
                     "{\"finding\": \"record_past_end\", \"page\": 1, \"entry\": 2, \"record\": 3}\n"});
    return cases;
}

TEST(TableDamage, AHeaderCountingRecordsTheFileDoesNotHoldIsTheTablesDamage) {
    for (const TableCase& c : table_cases()) {
        SCOPED_TRACE(c.name);
        const CheckResult r = check_on(index_of(3), c.table, true);
        EXPECT_EQ(without_summary(r.out), c.findings);
        EXPECT_EQ(r.status, c.findings.empty() ? 0 : 1);
        EXPECT_EQ(r.err, "");
    }
}

// The lines after the first, up to the totals: the findings in words.
std::string finding_lines(const std::string& out) {
    std::istringstream in(out);
    std::string line, lines;
    std::getline(in, line);
    while (std::getline(in, line)) {
        lines += line + "\n";
        if (line.rfind("totals: ", 0) == 0) break;
    }
    return lines;
}

TEST(TableDamage, AHugeCountIsNeverSilentAndRecordsPastTheEndCountFromTheFile) {
    TableBuilder table = table_of(10);
    table.claimed_records = 0xFFFFFFFFu;
    const CheckResult text = check_on(index_of(11), table.bytes(), false);
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(finding_lines(text.out),
              "the table's header counts 4,294,967,295 records; its file holds 10\n"
              "page 0x1, entry 10: the index names record 11 (key \"N111\"), past the table's last record, 10\n"
              "totals: 1 page, 11 entries, 10 records; damage 2, notes 0\n");
    const CheckResult json = check_on(index_of(11), table.bytes(), true);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out,
              "{\"finding\": \"table_records\", \"header\": 4294967295, \"file\": 10}\n"
              "{\"finding\": \"record_past_end\", \"page\": 1, \"entry\": 10, \"record\": 11}\n"
              "{\"summary\": {\"index\": \"test.ndx\", \"table\": \"test.dbf\", \"pages\": 1, \"entries\": 11, "
              "\"records\": 10, \"damage\": 2, \"notes\": 0}}\n");
}

TEST(TableDamage, OneRecordIsCountedInTheSingular) {
    TableBuilder table = table_of(1);
    Bytes bytes = table.bytes();
    bytes.resize(HEADER + 4);  // record 1 cut short
    EXPECT_EQ(finding_lines(check_on(index_of(0), bytes, false).out),
              "the table's header counts 1 record; its file holds 0\n"
              "totals: 1 page, 0 entries, 0 records; damage 1, notes 0\n");
}

// A read that fails is a failure with its reason, never the end of the
// file: wherever it fails, the run cannot check and says why.
TEST(TableReadError, IsAReadErrorWithItsReasonWhereverItFails) {
    struct Case {
        std::uint64_t fail_from;
        const char* message;
    };
    const Case cases[] = {
        {0, "keyrake-check: test.dbf: reading its header failed: Input/output error\n"},
        {HEADER + RECORD, "keyrake-check: test.dbf: reading its records failed: Input/output error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail_from);
        MemoryFileSystem indexes(index_of(3));
        MemoryTableSystem tables(table_of(3).bytes());
        tables.table()->fail_from = c.fail_from;
        StringSink out, err;
        const std::string_view args[] = {"test.ndx", "test.dbf"};
        EXPECT_EQ(check::run_check(args, indexes, tables, out, err), 2);
        EXPECT_EQ(out.text, "");
        EXPECT_EQ(err.text, c.message);
    }
}

// A table whose header and one-byte probes read well, and whose reads of
// records in blocks fail.
class BlocksFail final : public check::TableSource, public check::TableFileSystem {
public:
    explicit BlocksFail(Bytes bytes) : table_(std::move(bytes)) {}
    std::optional<std::size_t> read(std::uint64_t offset, std::span<std::uint8_t> into) override {
        if (offset >= HEADER && into.size() > 1) return std::nullopt;
        return table_.read(offset, into);
    }
    std::string read_failure() const override { return "Input/output error"; }
    check::TableSource* open(std::string_view) override { return this; }

private:
    MemoryTable table_;
};

TEST(TableReadError, PartWayThroughTheRecordsSaysWhy) {
    MemoryFileSystem indexes(index_of(3));
    BlocksFail tables(table_of(3).bytes());
    StringSink out, err;
    const std::string_view args[] = {"test.ndx", "test.dbf"};
    EXPECT_EQ(check::run_check(args, indexes, tables, out, err), 2);
    EXPECT_EQ(err.text, "keyrake-check: test.dbf: a read of the table failed part way: Input/output error\n");
}

}  // namespace
}  // namespace keyrake::testing
