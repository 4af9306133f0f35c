// keyrake's report of .mdx files built in code, byte for byte (CR LF
// included): the file header, the tag table and its threads, a tag's
// header and its blocks, a branch with its last child, BCD numbers; the
// one line for damage; --tag.
#include <gtest/gtest.h>

#include <string>

#include "support/mdx_builder.hpp"
#include "support/memory_files.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

RunResult run_mdx(const Bytes& index, std::vector<std::string> extra = {}) {
    std::vector<std::string_view> args(extra.begin(), extra.end());
    args.push_back("test.mdx");
    return run_with(index, args);
}

Bytes two_level_numbers() {
    MdxTagFields tag{.name = "AMOUNT", .header_page = 4, .root = 6, .key_type = 'N', .key_length = 12,
                     .expression = "AMOUNT", .max_keys = 63};
    return MdxBuilder({tag}, "PEOPLE")
        .block(6, 0, {{8, bcd_key("-2.5", 10)}}, 10)
        .block(8, 0, {{2, bcd_key("-2.5", 10)}})
        .block(10, 0, {{1, bcd_key("123.45", 5)}})
        .bytes();
}

const std::string HEAD = R"(version 2
created year 0 month 0 day 0
table name: 'PEOPLE'
pages per block 2
block size 400
production index 1
tag slots 30
tag entry length 20
tags in use 1
pages in file c
first free page 0
free blocks 0
updated year 0 month 0 day 0

TAG TABLE
tag 1 'AMOUNT' header page 4 key format 10 key type 'N' byte 19 2
    threads: left 0 right 0 back 0
)";

TEST(MdxReport, TheWholeReportOfATwoLevelNumericTag) {
    const RunResult r = run_mdx(two_level_numbers());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, crlf(HEAD + R"(============================================
TAG 'AMOUNT'
root page 6
tag header word at 4 2
key format 10: ascending
key type 'N': numeric (BCD)
tag header byte 11 0
key length c
max keys per block 3f
secondary key type 0
item length 10
serial 0
unique 0
key expression: 'AMOUNT'
first leaf page 6
last leaf page 6
********************************************
BLOCK AT PAGE 6
NUM KEYS THIS BLOCK 1
BLOCK WORD AT 4 0

    CHILD PAGE 8
    key bytes: 35 a9 25 00 00 00 00 00 00 00 00 00
    number: -2.5 (digit count a)

    LAST CHILD PAGE a


********************************************
BLOCK AT PAGE 8
NUM KEYS THIS BLOCK 1
BLOCK WORD AT 4 0

    dbf rec num 2
    key bytes: 35 a9 25 00 00 00 00 00 00 00 00 00
    number: -2.5 (digit count a)


********************************************
BLOCK AT PAGE a
NUM KEYS THIS BLOCK 1
BLOCK WORD AT 4 0

    dbf rec num 1
    key bytes: 37 15 12 34 50 00 00 00 00 00 00 00
    number: 123.45 (digit count 5)


)") + CREDIT);
}

TEST(MdxReport, DamageEndsTheReportWithOneLine) {
    MdxTagFields tag{.name = "NAME", .header_page = 4, .root = 6};
    const Bytes index = MdxBuilder({tag}).block(6, 0, {{6, padded_key("A", 10)}}, 6).bytes();
    const RunResult r = run_mdx(index);
    EXPECT_EQ(r.status, 1);
    const std::string tail = crlf("    LAST CHILD PAGE 6\n\n\nError in block at page 6: child page 6 is already on the path from the root\n");
    EXPECT_TRUE(r.output.ends_with(tail)) << r.output;
}

TEST(MdxReport, TooManyKeysIsOneLine) {
    MdxTagFields tag{.name = "NAME", .header_page = 4, .root = 6};
    const Bytes index = MdxBuilder({tag}).block(6, 0, {{1, padded_key("A", 10)}}, 0, 500).bytes();
    const RunResult r = run_mdx(index);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.output.ends_with(crlf("BLOCK WORD AT 4 0\n\nError in block at page 6: 1f4 keys are more than a block holds (3f)\n"))) << r.output;
}

TEST(MdxReport, AnUnknownTagIsOneLineNamingTheTags) {
    const RunResult r = run_mdx(two_level_numbers(), {"--tag=NAME"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, crlf("Error: no tag NAME; the tags: AMOUNT\n") + CREDIT);
}

TEST(MdxReport, NotAnMdxSaysWhatTheBytesLookLike) {
    Bytes bytes = two_level_numbers();
    bytes[0] = 3;
    const RunResult r = run_mdx(bytes);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, crlf("Error: test.mdx is not a dBASE IV .mdx index: the version is not 2; its bytes look like no index keyrake reads\n") + CREDIT);
}

}  // namespace
}  // namespace keyrake::testing
