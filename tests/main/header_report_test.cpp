// The command line, the header read and the header report, whole outputs.
#include <gtest/gtest.h>

#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

// A header whose root is a leaf page with no keys, so the walk adds a fixed
// tail after the header lines.
Bytes index_with(const HeaderFields& h) {
    return IndexBuilder(h).page(1, {}).bytes();
}

const std::string EMPTY_ROOT_PAGE = crlf(
    "********************************************\n"
    "PAGE NUM 1\n"
    "NUM KEY RECS THIS PAGE 0\n\n"
    "\n    RIGHT PAGE 0\n"
    "\n\n");

TEST(HeaderReport, PrintsTheEightFieldsInReportOrder) {
    const HeaderFields h{.root_page = 1, .total_pages = 4, .key_length = 8, .max_keys = 31,
                         .key_type = 1, .key_record_size = 16, .unique_flag = 0,
                         .key_expression = "AMOUNT"};
    const RunResult r = run_on(index_with(h));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, crlf("start key page 1\n"
                             "Total pages in file 4\n"
                             "Index key len 8\n"
                             "Max keys page 1f\n"
                             "size key rec 10\n"
                             "key name: 'AMOUNT'\n"
                             "ndx key type 1\n"
                             "Unique 0\n") +
                            EMPTY_ROOT_PAGE + CREDIT);
}

// Each header line's label, and the line the builder's default fields give.
const std::vector<std::pair<std::string, std::string>> DEFAULT_LINES = {
    {"start key page ", "1"}, {"Total pages in file ", "2"}, {"Index key len ", "8"},
    {"Max keys page ", "1f"}, {"size key rec ", "10"},       {"key name: ", "'AMOUNT'"},
    {"ndx key type ", "1"},   {"Unique ", "0"}};

// The eight header lines with `changed` in place of the default lines of
// the same labels.
std::string header_lines(const std::vector<std::string>& changed) {
    std::string text;
    for (const auto& [label, value] : DEFAULT_LINES) {
        std::string line = label + value + "\n";
        for (const std::string& c : changed) {
            if (c.starts_with(label)) line = c;
        }
        text += line;
    }
    return text;
}

struct HeaderCase {
    const char* name;
    HeaderFields header;
    std::vector<std::string> lines;  // the lines under test; the rest are the defaults
    friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class HeaderFieldCases : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderFieldCases, RendersEachFieldAsStored) {
    const RunResult r = run_on(index_with(GetParam().header));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, crlf(header_lines(GetParam().lines)) + EMPTY_ROOT_PAGE + CREDIT);
}

const std::string FULL_EXPRESSION(488, 'X');

INSTANTIATE_TEST_SUITE_P(
    Fields, HeaderFieldCases,
    ::testing::Values(
        HeaderCase{"UniqueFlag80IsNegative", {.unique_flag = 0x80}, {"Unique -128\n"}},
        HeaderCase{"UniqueFlagFFIsMinusOne", {.unique_flag = 0xff}, {"Unique -1\n"}},
        HeaderCase{"UniqueFlag40", {.unique_flag = 0x40}, {"Unique 64\n"}},
        HeaderCase{"EmptyKeyExpression", {.key_expression = ""}, {"key name: ''\n"}},
        HeaderCase{"RecordSizeAbove16BitsPrintsAll32",
                   {.key_length = 30, .max_keys = 12, .key_type = 0,
                    .key_record_size = 0x00020028, .key_expression = "Lastname+Firstname"},
                   {"Index key len 1e\n", "Max keys page c\n", "size key rec 20028\n",
                    "key name: 'Lastname+Firstname'\n", "ndx key type 0\n"}},
        HeaderCase{"LargestFields",
                   {.total_pages = 0xffffffff, .key_length = 0xffff, .max_keys = 0xffff,
                    .key_type = 0xabcd, .key_record_size = 0xffff0010},
                   {"Total pages in file ffffffff\n", "Index key len ffff\n", "Max keys page ffff\n",
                    "size key rec ffff0010\n", "ndx key type abcd\n"}},
        HeaderCase{"KeyExpressionBytesPassUnchanged",
                   {.key_expression = "A\nB\x82\x01\xff "},
                   {"key name: 'A\nB\x82\x01\xff '\n"}},
        HeaderCase{"KeyExpressionEndedByTheAreasLastByte",
                   {.key_expression = std::string(487, 'X')},
                   {"key name: '" + std::string(487, 'X') + "'\n"}},
        HeaderCase{"KeyExpressionWithNoZeroBytePrintsAll488Bytes",
                   {.key_expression = FULL_EXPRESSION},
                   {"key name: '" + FULL_EXPRESSION + "'\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderReport, AStaleTailAfterTheZeroByteIsNotShown) {
    IndexBuilder b({.key_expression = "devname "});
    b.page(1, {}).poke(24 + 9, {'s', 't', 'a', 'l', 'e'});
    const RunResult r = run_on(b.bytes());
    EXPECT_NE(r.output.find("key name: 'devname '\r\n"), std::string::npos);
    EXPECT_EQ(r.output.find("stale"), std::string::npos);
}

struct CommandLineCase {
    const char* name;
    std::vector<std::string_view> args;
    friend void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }
};

class UsageCases : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(UsageCases, PrintUsageAndCreditAndOpenNothing) {
    MemoryFileSystem files(index_with({}));
    StringSink sink;
    const int status = run(GetParam().args, files, sink, Delivery::in_blocks);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(sink.text, crlf("USAGE: keyrake file.ndx\n\n") + CREDIT);
    EXPECT_TRUE(files.opened.empty());
}

INSTANTIATE_TEST_SUITE_P(Arguments, UsageCases,
                         ::testing::Values(CommandLineCase{"None", {}},
                                           CommandLineCase{"Two", {"a.ndx", "b.ndx"}},
                                           CommandLineCase{"Three", {"a", "b", "c"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderRead, AMissingFileEchoesThePathUnchanged) {
    MemoryFileSystem nothing;
    StringSink sink;
    const std::string_view args[] = {"C:\\DATA\\no such.ndx"};
    EXPECT_EQ(run(args, nothing, sink, Delivery::in_blocks), 1);
    EXPECT_EQ(sink.text, crlf("Error reading C:\\DATA\\no such.ndx\n") + CREDIT);
}

struct ShortFileCase {
    const char* name;
    std::size_t size;
    friend void PrintTo(const ShortFileCase& c, std::ostream* os) { *os << c.name; }
};

class ShortHeaderCases : public ::testing::TestWithParam<ShortFileCase> {};

TEST_P(ShortHeaderCases, GiveTheHeaderReadError) {
    Bytes bytes = index_with({});
    bytes.resize(GetParam().size);
    const RunResult r = run_on(bytes);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, crlf("Error reading test.ndx\n") + CREDIT);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShortHeaderCases,
                         ::testing::Values(ShortFileCase{"Empty", 0}, ShortFileCase{"OneByte", 1},
                                           ShortFileCase{"Bytes511", 511}),
                         [](const auto& info) { return std::string(info.param.name); });

const char* const ROOT_ZERO_HEADER =
    "start key page 0\n"
    "Total pages in file %s\n"
    "Index key len 8\nMax keys page 1f\nsize key rec 10\nkey name: 'AMOUNT'\n"
    "ndx key type 1\nUnique 0\n"
    "********************************************\n"
    "PAGE NUM 0\n"
    "NUM KEY RECS THIS PAGE 0\n\n"
    "\n    RIGHT PAGE %s\n"
    "\n\n";

std::string root_zero_output(const std::string& total) {
    std::string text = ROOT_ZERO_HEADER;
    for (int i = 0; i < 2; ++i) text.replace(text.find("%s"), 2, total);
    return crlf(text);
}

TEST(HeaderOnlyFile, RootZeroAndNoPagesReadsTheHeaderAsANodeAndCompletes) {
    const RunResult r = run_on(IndexBuilder({.root_page = 0, .total_pages = 0}).bytes());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, root_zero_output("0") + CREDIT);
}

TEST(HeaderOnlyFile, RootZeroFollowsTotalPagesAsTheRightPage) {
    const RunResult r = run_on(IndexBuilder({.root_page = 0, .total_pages = 2}).bytes());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, root_zero_output("2") + crlf("Error reading page number 2\n"));
}

TEST(HeaderOnlyFile, ANonzeroRootFailsOnThatPageWithNoCreditLine) {
    const RunResult r = run_on(IndexBuilder({.root_page = 1, .total_pages = 2}).bytes());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, crlf("start key page 1\nTotal pages in file 2\nIndex key len 8\n"
                             "Max keys page 1f\nsize key rec 10\nkey name: 'AMOUNT'\n"
                             "ndx key type 1\nUnique 0\nError reading page number 1\n"));
}

}  // namespace
}  // namespace keyrake::testing
