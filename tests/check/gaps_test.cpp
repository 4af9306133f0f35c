// Cases at the edges of the check that the fixture table leaves open: header
// fields at their limits, a unique flag other than 1, leaves at two depths,
// the text of the rarer lines, a sparse file, and a table that fails part way.
#include <gtest/gtest.h>

#include <cmath>

#include "index_check/check_run.hpp"
#include "support/check_fixtures.hpp"
#include "support/memory_files.hpp"
#include "support/memory_tables.hpp"
#include "support/sorted_index.hpp"

namespace keyrake::testing {
namespace {

Bytes key(const char* text) { return text_key(text, 8); }
EntryFields leaf(std::uint32_t record, const char* text) { return {0, record, key(text)}; }
EntryFields branch(std::uint32_t child, const char* text) { return {child, 0, key(text)}; }

Bytes names_table(const std::vector<std::string>& names) {
    TableBuilder t({{.name = "NAME", .type = 'C', .length = 8}});
    for (const std::string& name : names) t.record({name});
    return t.bytes();
}

std::string without_summary(const std::string& out) {
    const std::size_t at = out.rfind("{\"summary\": ");
    return at == std::string::npos ? out : out.substr(0, at);
}

struct GapCase {
    const char* name;
    Bytes index;
    std::optional<Bytes> table;
    std::string findings;  // the --json lines, the summary left out
};

std::vector<GapCase> gap_cases() {
    std::vector<GapCase> cases;
    {
        // Page 3's first key equals the root's, its lower bound: in a unique
        // index only the leaf below it, whose key may not equal that bound,
        // is out of range, not the interior entry.
        HeaderFields h = character_header(1, 8);
        h.unique_flag = 1;
        IndexBuilder b(h);
        b.page(1, {.entries = {branch(2, "M")}, .right_page = 3});
        b.page(2, {.entries = {branch(4, "A")}, .right_page = 5});
        b.page(3, {.entries = {branch(6, "M")}, .right_page = 7});
        b.page(4, {.entries = {leaf(1, "A")}});
        b.page(5, {.entries = {leaf(2, "M")}});
        b.page(6, {.entries = {leaf(3, "N")}});
        b.page(7, {.entries = {leaf(4, "S")}});
        cases.push_back({"unique: an interior key equal to its lower bound", b.bytes(), std::nullopt,
                         "{\"finding\": \"key_range\", \"page\": 6, \"entry\": 0}\n"});
    }
    {
        // The first leaf is two levels down, a later one only one.
        IndexBuilder b(character_header(1, 6));
        b.page(1, {.entries = {branch(2, "M")}, .right_page = 4});
        b.page(2, {.entries = {branch(3, "A")}, .right_page = 5});
        b.page(3, {.entries = {leaf(1, "A")}});
        b.page(5, {.entries = {leaf(2, "M")}});
        b.page(4, {.entries = {leaf(3, "S")}});
        cases.push_back({"a leaf above the first leaf's depth", b.bytes(), std::nullopt,
                         "{\"finding\": \"leaf_depth\", \"page\": 4, \"depth\": 1, \"expected\": 2}\n"});
    }
    {
        // Any byte but 0 marks a unique index, for the walk and the table.
        HeaderFields h = character_header(1, 2);
        h.unique_flag = 0x80;
        IndexBuilder b(h);
        b.page(1, {.entries = {leaf(1, "ADAMS"), leaf(2, "ADAMS")}});
        cases.push_back({"unique flag 0x80", b.bytes(), names_table({"ADAMS", "ADAMS", "SMITH"}),
                         "{\"finding\": \"duplicate_key\", \"page\": 1, \"entry\": 1}\n"
                         "{\"finding\": \"key_missing\", \"record\": 3}\n"});
    }
    {
        // Entries 127 bytes apart: 3 fit beside the count and the right pointer.
        HeaderFields h = character_header(1, 2);
        h.key_record_size = 127;
        h.max_keys = 4;
        cases.push_back({"max keys at a stride of 127", IndexBuilder(h).page(1, {}).bytes(), std::nullopt,
                         "{\"finding\": \"max_keys\", \"header\": 4, \"expected\": 3}\n"});
    }
    {
        // A 10-byte key wants entries 20 bytes apart: 18 rounded up to 4.
        HeaderFields h = character_header(1, 2);
        h.key_length = 10;
        h.key_record_size = 12;
        h.max_keys = 42;
        cases.push_back({"entry size for a key of 10", IndexBuilder(h).page(1, {}).bytes(), std::nullopt,
                         "{\"finding\": \"entry_size\", \"header\": 12, \"expected\": 20}\n"});
    }
    {
        // Entries 8 bytes apart: 63 fit.
        HeaderFields h{.root_page = 1, .total_pages = 2, .key_length = 8, .max_keys = 31, .key_type = 1,
                       .key_record_size = 8, .key_expression = "AMOUNT"};
        cases.push_back({"max keys at a stride of 8", IndexBuilder(h).page(1, {}).bytes(), std::nullopt,
                         "{\"finding\": \"entry_size\", \"header\": 8, \"expected\": 16}\n"
                         "{\"finding\": \"max_keys\", \"header\": 31, \"expected\": 63}\n"});
    }
    {
        // A NaN compares equal to every number: no order a writer keeps
        // holds for it, so it is out of order nowhere, in a page or as a
        // bound of the pages below.
        const HeaderFields h{.root_page = 3, .total_pages = 4, .key_length = 8, .max_keys = 31, .key_type = 1,
                             .key_record_size = 16, .key_expression = "AMOUNT"};
        const double nan = std::nan("");
        IndexBuilder b(h);
        b.page(1, {.entries = {{0, 1, number_key(5)}, {0, 2, number_key(nan)}, {0, 3, number_key(-7)}}});
        b.page(2, {.entries = {{0, 4, number_key(-3)}, {0, 5, number_key(nan)}}});
        b.page(3, {.entries = {{1, 0, number_key(nan)}}, .right_page = 2});
        cases.push_back({"NaN keys sort with every number", b.bytes(), std::nullopt, ""});
    }
    return cases;
}

TEST(CheckGaps, EachGivesItsFindings) {
    for (const GapCase& c : gap_cases()) {
        SCOPED_TRACE(c.name);
        const CheckResult r = check_on(c.index, c.table, true);
        EXPECT_EQ(without_summary(r.out), c.findings);
        EXPECT_EQ(r.err, "");
    }
}

std::string text_of(const Bytes& index, const std::optional<Bytes>& table = std::nullopt) {
    return check_on(index, table, false).out;
}

TEST(CheckGaps, RarerLinesInWords) {
    {
        // 126 entries 4 bytes apart fill a page exactly.
        HeaderFields h{.root_page = 1, .total_pages = 2, .key_length = 0, .max_keys = 126, .key_type = 0,
                       .key_record_size = 4, .key_expression = "NAME"};
        IndexBuilder b(h);
        b.poke_u32(512, 126);
        // Each entry's record number is the next one's left page: all zero.
        std::string zeros;
        for (int i = 0; i < 20; ++i) {
            zeros += "page 0x1, entry " + std::to_string(i) + ": key (no bytes) names record 0, which no table has\n";
        }
        EXPECT_EQ(text_of(b.resize(1024).bytes()),
                  "test.ndx, the index alone: damage found\n"
                  "the index header's key length is 0, and entries 4 bytes apart hold no key bytes either: keys are "
                  "not compared\n" +
                      zeros +
                      "... and 106 more of these (record_zero)\n"
                      "note: the index's entries lie 4 bytes apart where the key asks for 8: keys are compared over "
                      "the 0 bytes that fit\n"
                      "totals: 1 page, 126 entries; damage 127, notes 1\n"
                      "what to do: rebuild the index from its table: keyrake-reindex --force TABLE test.ndx --like test.ndx\n");
    }
    {
        HeaderFields h = character_header(1, 2);
        h.key_length = 12;
        EXPECT_EQ(text_of(IndexBuilder(h).page(1, {}).bytes()),
                  "test.ndx, the index alone: no damage found\n"
                  "note: the index's entries lie 16 bytes apart where the key asks for 20: keys are compared over "
                  "the 8 bytes that fit\n"
                  "totals: 1 page, 0 entries; damage 0, notes 1\n");
    }
    {
        IndexBuilder b(character_header(1, 2));
        b.page(1, {.entries = {leaf(1, "A")}});
        b.poke_u32(512, 40);
        EXPECT_EQ(text_of(b.bytes()),
                  "test.ndx, the index alone: damage found\n"
                  "page 0x1 claims 40 keys, more than fit in a page with entries 16 bytes apart\n"
                  "totals: 1 page, 0 entries; damage 1, notes 0\n"
                  "what to do: rebuild the index from its table: keyrake-reindex --force TABLE test.ndx --like test.ndx\n");
    }
    {
        // One record missing, one past the end: the only damage of each kind.
        IndexBuilder b(character_header(1, 2));
        b.page(1, {.entries = {leaf(1, "ADAMS"), leaf(3, "M"), leaf(4, "SMITH")}});
        EXPECT_EQ(text_of(b.bytes(), names_table({"ADAMS", "JONES", "M"})),
                  "test.ndx against test.dbf: damage found\n"
                  "page 0x1, entry 2: the index names record 4 (key \"SMITH\"), past the table's last record, 3\n"
                  "record 2 is not in the index\n"
                  "totals: 1 page, 3 entries, 3 records; damage 2, notes 0\n"
                  "what to do: rebuild the index from its table: keyrake-reindex --force test.dbf test.ndx --like test.ndx\n");
    }
    {
        // A single damage still reads as damage; DEL is no printable byte.
        IndexBuilder b(character_header(1, 2));
        b.page(1, {.entries = {{0, 0, {'A', 0x7f, ' ', ' ', ' ', ' ', ' ', ' '}}}});
        EXPECT_EQ(text_of(b.bytes()),
                  "test.ndx, the index alone: damage found\n"
                  "page 0x1, entry 0: key \"A\\x7f\" names record 0, which no table has\n"
                  "totals: 1 page, 1 entry; damage 1, notes 0\n"
                  "what to do: rebuild the index from its table: keyrake-reindex --force TABLE test.ndx --like test.ndx\n");
    }
    {
        HeaderFields h{.root_page = 1, .total_pages = 2, .key_length = 8, .max_keys = 31, .key_type = 1,
                       .key_record_size = 16, .key_expression = "AMOUNT"};
        IndexBuilder b(h);
        b.page(1, {.entries = {{0, 1, number_key(HUGE_VAL)}, {0, 2, number_key(-HUGE_VAL)}}});
        EXPECT_EQ(text_of(b.bytes()),
                  "test.ndx, the index alone: damage found\n"
                  "page 0x1, entry 1: key -infinity is lower than the key before it, infinity\n"
                  "totals: 1 page, 2 entries; damage 1, notes 0\n"
                  "what to do: rebuild the index from its table: keyrake-reindex --force TABLE test.ndx --like test.ndx\n");
    }
}

TEST(CheckGaps, MoreLinesInWords) {
    {
        IndexBuilder b(character_header(1, 2));
        b.page(1, {.entries = {leaf(1, "A")}});
        b.poke_u32(512, 0xffffffff);
        EXPECT_EQ(text_of(b.bytes()),
                  "test.ndx, the index alone: damage found\n"
                  "page 0x1 has a negative key count, -1\n"
                  "totals: 1 page, 0 entries; damage 1, notes 0\n"
                  "what to do: rebuild the index from its table: keyrake-reindex --force TABLE test.ndx --like test.ndx\n");
    }
    {
        IndexBuilder b(character_header(1, 6));
        b.page(1, {.entries = {branch(2, "M")}, .right_page = 4});
        b.page(2, {.entries = {branch(3, "A")}, .right_page = 5});
        b.page(3, {.entries = {leaf(1, "A")}});
        b.page(5, {.entries = {leaf(2, "M")}});
        b.page(4, {.entries = {leaf(3, "S")}});
        EXPECT_EQ(text_of(b.bytes()),
                  "test.ndx, the index alone: damage found\n"
                  "page 0x4 is a leaf 1 level below the root, but the first leaf is 2\n"
                  "totals: 5 pages, 3 entries; damage 1, notes 0\n"
                  "what to do: rebuild the index from its table: keyrake-reindex --force TABLE test.ndx --like test.ndx\n");
    }
    {
        HeaderFields h = character_header(1, 2);
        h.unique_flag = 1;
        IndexBuilder b(h);
        b.page(1, {.entries = {leaf(2, "SMITH")}});
        EXPECT_EQ(text_of(b.bytes(), names_table({"ADAMS", "SMITH"})),
                  "test.ndx against test.dbf: damage found\n"
                  "record 1 has the key \"ADAMS\", which the unique index does not hold\n"
                  "totals: 1 page, 1 entry, 2 records; damage 1, notes 0\n"
                  "what to do: rebuild the index from its table: keyrake-reindex --force test.dbf test.ndx --like test.ndx\n");
    }
}

TEST(CheckGaps, AHyphenIsAPathNotAnOption) {
    IndexBuilder b(character_header(1, 2));
    b.page(1, {.entries = {leaf(1, "A")}});
    const CheckResult r = check_with({"-"}, b.bytes(), std::nullopt);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "-, the index alone: no damage found\ntotals: 1 page, 1 entry; damage 0, notes 0\n");
    EXPECT_EQ(r.err, "");
}

// A table that opens, and whose reads of records in blocks then fail.
class BlocksFail final : public check::TableSource, public check::TableFileSystem {
public:
    explicit BlocksFail(Bytes bytes) : bytes_(std::move(bytes)) {}
    std::optional<std::size_t> read(std::uint64_t offset, std::span<std::uint8_t> into) override {
        if (offset >= 65 && into.size() > 1) return std::nullopt;  // past the header of one field
        return MemoryTable(bytes_).read(offset, into);
    }
    check::TableSource* open(std::string_view) override { return this; }

private:
    Bytes bytes_;
};

TEST(CheckGaps, ATableThatFailsPartWayIsStatus2) {
    IndexBuilder b(character_header(1, 2));
    b.page(1, {.entries = {leaf(1, "ADAMS"), leaf(2, "SMITH"), leaf(3, "SMITH")}});
    MemoryFileSystem indexes(b.bytes());
    BlocksFail tables(names_table({"ADAMS", "SMITH"}));
    StringSink out, err;
    const std::string_view args[] = {"test.ndx", "test.dbf"};
    EXPECT_EQ(check::run_check(args, indexes, tables, out, err), 2);
    EXPECT_EQ(err.text, "keyrake-check: test.dbf: a read of the table failed part way\n");
}

// A file whose last pages lie in a hole: it stores fewer pages than it
// reads, and its size counts them all.
class SparseFile final : public IndexFile {
public:
    SparseFile(Bytes bytes, std::uint64_t stored) : bytes_(std::move(bytes)), stored_(stored) {}
    bool read_block(std::uint64_t offset, std::span<std::uint8_t, PAGE_SIZE> into) override {
        return copy_block(bytes_, offset, into);
    }
    std::uint64_t stored_pages() const override { return stored_; }
    std::uint64_t file_pages() const override { return bytes_.size() / PAGE_SIZE; }

private:
    Bytes bytes_;
    std::uint64_t stored_;
};

class SparseFileSystem final : public IndexFileSystem {
public:
    explicit SparseFileSystem(SparseFile& file) : file_(file) {}
    OpenResult open(std::string_view) override { return {&file_, OpenFailure::none}; }

private:
    SparseFile& file_;
};

TEST(CheckGaps, PagesInAHoleCountAsTheFileSizeHasThem) {
    // The root names three pages; the file counts 6 pages and page 5 is
    // free. However few of them the file stores, the check reads the same
    // pages and counts the same pages in its notes as for the dense file.
    IndexBuilder b(character_header(1, 7));
    b.page(1, {.entries = {branch(2, "A"), branch(3, "B")}, .right_page = 4});
    b.page(2, {.entries = {leaf(1, "A")}});
    b.page(3, {.entries = {leaf(2, "B")}});
    b.page(4, {.entries = {leaf(3, "C")}});
    b.resize(6 * PAGE_SIZE);
    const std::string dense =
        "{\"finding\": \"total_pages\", \"header\": 7, \"file\": 6}\n"
        "{\"finding\": \"unreached_pages\", \"count\": 1}\n"
        "{\"summary\": {\"index\": \"test.ndx\", \"table\": null, \"pages\": 4, \"entries\": 3, "
        "\"damage\": 0, \"notes\": 2}}\n";
    for (std::uint64_t stored : {6u, 5u, 2u, 0u}) {
        SCOPED_TRACE(stored);
        SparseFile file(b.bytes(), stored);
        SparseFileSystem indexes(file);
        MemoryTableSystem tables;
        StringSink out, err;
        const std::string_view args[] = {"--json", "test.ndx"};
        EXPECT_EQ(check::run_check(args, indexes, tables, out, err), 0);
        EXPECT_EQ(out.text, dense);
    }
}

TEST(CheckGaps, ALongKeyPastThoseKeptIsReadAgainFromItsPage) {
    // 100-byte keys: the record checks keep the first 1 MiB of them, 10,485,
    // and the text reads the last entry's key from its page.
    const std::uint64_t count = 10486;
    const auto name = [](std::uint64_t i) {
        std::string text = std::to_string(i);
        return "K" + std::string(6 - text.size(), '0') + text;
    };
    HeaderFields h{.key_length = 100, .max_keys = 4, .key_type = 0, .key_record_size = 108,
                   .key_expression = "NAME"};
    const Bytes index = build_sorted_index(
        h,
        {count, [&](std::uint64_t i) { return text_key(name(i), 100); },
         [](std::uint64_t i) { return static_cast<std::uint32_t>(i + 1); }},
        4);
    TableBuilder table({{.name = "NAME", .type = 'C', .length = 100}});
    for (std::uint64_t i = 0; i + 1 < count; ++i) table.record({name(i)});
    table.record({"X"});
    EXPECT_EQ(text_of(index, table.bytes()),
              "test.ndx against test.dbf: damage found\n"
              "page 0xa3e, entry 1: key \"K010485\" in the index names record 10,486, whose key in the table is \"X\"\n"
              "totals: 3,279 pages, 10,486 entries, 10,486 records; damage 1, notes 0\n"
              "what to do: rebuild the index from its table: keyrake-reindex --force test.dbf test.ndx --like test.ndx\n");
}

}  // namespace
}  // namespace keyrake::testing
