// A file that is no index is not damage found: a table, an image or text
// given as the index cannot be checked, and the run says what the file is.
// A damaged index is still checked, whatever its header looks like.
#include <gtest/gtest.h>

#include "file_kind/file_kind.hpp"
#include "index_check/check_run.hpp"
#include "support/check_fixtures.hpp"
#include "support/memory_files.hpp"
#include "support/memory_tables.hpp"

namespace keyrake::testing {
namespace {

Bytes text_bytes(const std::string& text, std::size_t size) {
    Bytes bytes;
    while (bytes.size() < size) bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.resize(size);
    return bytes;
}

Bytes signed_bytes(const std::string& signature, std::size_t size) {
    Bytes bytes(signature.begin(), signature.end());
    for (std::size_t i = bytes.size(); i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
    return bytes;
}

Bytes staff_table(std::size_t records) {
    TableBuilder t({{.name = "NAME", .type = 'C', .length = 20}, {.name = "SALARY", .type = 'N', .length = 8}});
    for (std::size_t i = 0; i < records; ++i) t.record({"Person " + std::to_string(i), "100"});
    return t.bytes();
}

struct KindCase {
    const char* name;
    Bytes bytes;
    const char* kind;
};

std::vector<KindCase> kind_cases() {
    return {
        {"a table shorter than a page", staff_table(3), "a dBASE table"},
        {"a table of many pages", staff_table(400), "a dBASE table"},
        {"a dBASE IV table with a memo file",
         [] {
             TableBuilder t({{.name = "NOTES", .type = 'M', .length = 10}}, 0x8B);
             t.record({"1"});
             return t.bytes();
         }(),
         "a dBASE table"},
        {"a PNG image", signed_bytes("\x89PNG\r\n\x1a\n", 2000), "a PNG image"},
        {"a JPEG image", signed_bytes("\xff\xd8\xff\xe0", 2000), "a JPEG image"},
        {"a GIF image", signed_bytes("GIF89a", 700), "a GIF image"},
        {"a short GIF image", signed_bytes("GIF87a", 40), "a GIF image"},
        {"a ZIP archive", signed_bytes(std::string("PK\x03\x04", 4), 900), "a ZIP archive"},
        {"a text file", text_bytes("Dear Sir,\r\n\tthe index is lost.\r\n", 3000), "a text file"},
        {"a short text file", text_bytes("ORDERS.NDX\n", 11), "a text file"},
        {"UTF-8 text", text_bytes("Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln\n", 600), "a text file"},
    };
}

TEST(NotAnIndex, AFileOfAnotherFormatIsNamedAndNotChecked) {
    for (const KindCase& c : kind_cases()) {
        SCOPED_TRACE(c.name);
        for (bool json : {false, true}) {
            std::vector<std::string> args;
            if (json) args.push_back("--json");
            args.push_back("X.DBF");
            args.push_back("T.DBF");
            const CheckResult r = check_with(args, c.bytes, staff_table(3));
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string("keyrake-check: X.DBF is ") + c.kind + ", not an index\n");
        }
    }
}

// An index header whose root page lies far out, past the end of the bytes
// in memory, while the file reads zeros there: a file of 16 million pages
// and more, sparse. Its root can be read, so it is checked as an index.
class FarRootFile final : public IndexFile {
public:
    explicit FarRootFile(Bytes header) : header_(std::move(header)) { header_.resize(PAGE_SIZE); }
    bool read_block(std::uint64_t offset, std::span<std::uint8_t, PAGE_SIZE> into) override {
        if (offset >= file_pages() * PAGE_SIZE) return false;
        std::fill(into.begin(), into.end(), std::uint8_t{0});
        if (offset == 0) std::copy(header_.begin(), header_.end(), into.begin());
        return true;
    }
    std::uint64_t stored_pages() const override { return 1; }
    std::uint64_t file_pages() const override { return std::uint64_t{0x2020'2021}; }

private:
    Bytes header_;
};

class FarRootSystem final : public IndexFileSystem {
public:
    explicit FarRootSystem(FarRootFile& file) : file_(file) {}
    OpenResult open(std::string_view) override { return {&file_, OpenFailure::none}; }

private:
    FarRootFile& file_;
};

TEST(NotAnIndex, AHeaderOfAnotherFormatWhoseRootCanBeReadIsCheckedAsAnIndex) {
    // Text whose first four bytes, as a root page number, are 0x20202020:
    // the last page of the file.
    FarRootFile file(text_bytes("    text that is also an index header\n", PAGE_SIZE));
    FarRootSystem indexes(file);
    MemoryTableSystem tables;
    StringSink out, err;
    const std::string_view args[] = {"--json", "X.NDX"};
    EXPECT_EQ(check::run_check(args, indexes, tables, out, err), 0);  // an empty root, and notes
    EXPECT_EQ(err.text, "");
    EXPECT_NE(out.text.find("{\"summary\": {\"index\": \"X.NDX\""), std::string::npos) << out.text;
}

TEST(NotAnIndex, DamagedIndexesAreStillChecked) {
    // A root past the end of the file, in an index of binary bytes.
    IndexBuilder far(character_header(0x7FFFFFFF, 2));
    far.page(1, {.entries = {{0, 1, text_key("A", 8)}}});
    const CheckResult r = check_on(far.bytes(), std::nullopt, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("{\"finding\": \"page_unreadable\", \"page\": 2147483647}"), std::string::npos) << r.out;

    // A header page overwritten with zeros: the root is page 0, which reads.
    Bytes zeroed = check_fixtures()[0].index;
    std::fill(zeroed.begin(), zeroed.begin() + PAGE_SIZE, std::uint8_t{0});
    EXPECT_NE(check_on(zeroed, std::nullopt, false).status, 2);

    // Too short for a header page, and of no other format.
    const CheckResult short_binary = check_on(Bytes(300, 0), std::nullopt, false);
    EXPECT_EQ(short_binary.status, 2);
    EXPECT_EQ(short_binary.err, "keyrake-check: test.ndx: cannot read the index's header page\n");
}

TEST(FileKind, SignaturesNeedAllTheirBytes) {
    EXPECT_NE(recognize_file(signed_bytes("\x89PN", 3)), FileKind::png_image);
    EXPECT_EQ(recognize_file(Bytes{0xFF, 0xD8, 0x00}), std::nullopt);
    EXPECT_EQ(recognize_file(Bytes{}), std::nullopt);
    // A table's shape: a field name must be a name, its type a type.
    Bytes table = staff_table(1);
    table[32] = '1';
    EXPECT_EQ(recognize_file(table), std::nullopt);
    table = staff_table(1);
    table[32 + 11] = 'Z';
    EXPECT_EQ(recognize_file(table), std::nullopt);
    table = staff_table(1);
    table[2] = 13;  // month 13
    EXPECT_EQ(recognize_file(table), std::nullopt);
    // One control byte makes text binary.
    Bytes text = text_bytes("plain words\n", 200);
    text[100] = 0x01;
    EXPECT_EQ(recognize_file(text), std::nullopt);
}

}  // namespace
}  // namespace keyrake::testing
