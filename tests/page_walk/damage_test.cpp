// Damaged pages: the walk shows what lies inside the page, then one line
// that names the page and the damage, and the run ends with status 1.
#include <gtest/gtest.h>

#include "page_walk/page_walk.hpp"
#include "report_output/text_report.hpp"
#include "support/damaged_indexes.hpp"
#include "support/expected_report.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

// `n` entries of the fixture's page: left 0, record 1, `key`.
std::string entries(int n, const std::string& key) {
    // The text is the same for each entry, so this matches only pages whose entries all hold the
    // same bytes. The cases below pass the number of entries that fit, which can be lower than the
    // page's own count.
    std::string text;
    for (int i = 0; i < n; ++i) text += entry_text(0, 1, key);
    return text;
}

// One damaged index and what the run must print for it. `walk` is written with plain \n and holds
// no credit line, so a run that carried on to its normal end would fail the comparison.
struct DamageCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and made of
    // characters GoogleTest accepts in names.
    const char* name;
    Bytes index;
    std::string walk;  // the expected output after the header lines
    // GoogleTest finds this by argument-dependent lookup. Without it a failure message would dump
    // the raw bytes of the struct instead of the name.
    friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }
};

class DamageCases : public ::testing::TestWithParam<DamageCase> {};

// Compares everything after the header lines, not just the last line, so an entry too many or too
// few before the error also fails.
TEST_P(DamageCases, ShowWhatFitsThenNameThePageAndEndWithStatusOne) {
    const RunResult r = run_on(GetParam().index);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(walk_part(r.output), crlf(GetParam().walk));
}

// Pages 1 to `pages` of the chain fixture, each naming the next.
std::string chain_text(std::uint32_t pages) {
    // Key count 0 and no entries: the trailing pointer is the only link from one page to the next,
    // so each page adds exactly one level.
    std::string text;
    for (std::uint32_t p = 1; p <= pages; ++p) text += page_text(p, 0, "", p + 1);
    return text;
}

// Entry k starts at byte 4 + k * stride of the 512-byte page, with its key 8 bytes further on; a
// character window takes 10 bytes, a number 8. Stride 20: entry 24 starts at 484 and its window
// ends at byte 501, but the key of entry 25 would start at 512. Stride 16: the key of entry 31
// would cover bytes 508 to 515. The trailing pointer sits where entry `count` would start, so
// stride 127 with 4 keys puts it at 512. Expected numbers are hexadecimal: key 19 is entry 25,
// counted from zero.
INSTANTIATE_TEST_SUITE_P(
    Pages, DamageCases,
    ::testing::Values(
        DamageCase{"CountAbove126", page_of({.key_type = 0, .stride = 4, .count = 127}),
                   page_head_text(1, 0x7f) + "Error in page number 1: 7f keys cannot fit in a page\n"},
        DamageCase{"StrideZeroCount127", page_of({.key_type = 0, .stride = 0, .count = 127}),
                   page_head_text(1, 0x7f) + "Error in page number 1: 7f keys cannot fit in a page\n"},
        DamageCase{"StrideZeroWithAHugeCount", page_of({.key_type = 0, .stride = 0, .count = 0x7fffffff}),
                   page_head_text(1, 0x7fffffff) +
                       "Error in page number 1: 7fffffff keys cannot fit in a page\n"},
        DamageCase{"CharacterWindowsRunPastTheEnd", page_of({.key_type = 0, .stride = 20, .count = 30}),
                   page_head_text(1, 0x1e) + entries(25, "K") +
                       "Error in page number 1: key 19 runs past the end of the page\n"},
        DamageCase{"LastShortKeyRunsOffThePageWithNoZeroByte", full_page_of_short_keys(false),
                   page_head_text(1, 0x2a) + entries(41, "K") +
                       "Error in page number 1: key 29 runs past the end of the page\n"},
        // Stride 101: entry 5 starts at byte 509, too close to the end for
        // even its left page and record number.
        DamageCase{"CharacterEntryStartsInTheLastSevenBytes", page_of({.key_type = 0, .stride = 101, .count = 6}),
                   page_head_text(1, 6) + entries(5, "K") +
                       "Error in page number 1: key 5 runs past the end of the page\n"},
        DamageCase{"NumericEntryStartsInTheLastSevenBytes", page_of({.key_type = 1, .stride = 101, .count = 6}),
                   page_head_text(1, 6) + entries(5, "2.000000e+000") +
                       "Error in page number 1: key 5 runs past the end of the page\n"},
        DamageCase{"NumericKeyRunsPastTheEnd", page_of({.key_type = 1, .stride = 16, .count = 32}),
                   page_head_text(1, 0x20) + entries(31, "2.000000e+000") +
                       "Error in page number 1: key 1f runs past the end of the page\n"},
        DamageCase{"HugeStridePutsTheRightPageOutside", page_of({.key_type = 1, .stride = 0xffff, .count = 1}),
                   page_head_text(1, 1) + entries(1, "2.000000e+000") +
                       "Error in page number 1: right page runs past the end of the page\n"},
        // The stride is all 16 bits, unsigned: 0x8010 is no 16 nor a step
        // back.
        DamageCase{"StrideWithItsTopBitSet", page_of({.key_type = 1, .stride = 0x8010, .count = 1}),
                   page_head_text(1, 1) + entries(1, "2.000000e+000") +
                       "Error in page number 1: right page runs past the end of the page\n"},
        DamageCase{"HugeStrideLeavesTheSecondKeyOutside", page_of({.key_type = 1, .stride = 0xffff, .count = 2}),
                   page_head_text(1, 2) + entries(1, "2.000000e+000") +
                       "Error in page number 1: key 1 runs past the end of the page\n"},
        // Stride 101: the trailing pointer starts at byte 509, three bytes
        // short of its four.
        DamageCase{"TrailingPointerAtByte509", page_of({.key_type = 1, .stride = 101, .count = 5}),
                   page_head_text(1, 5) + entries(5, "2.000000e+000") +
                       "Error in page number 1: right page runs past the end of the page\n"},
        DamageCase{"TrailingPointerPastTheEnd", page_of({.key_type = 1, .stride = 127, .count = 4}),
                   page_head_text(1, 4) + entries(4, "2.000000e+000") +
                       "Error in page number 1: right page runs past the end of the page\n"},
        DamageCase{"APageThatIsItsOwnChild",
                   IndexBuilder({}).page(1, {.right_page = 1}).bytes(),
                   page_head_text(1, 0) + right_page_text(1) +
                       "Error in page number 1: child page 1 is already on the path from the "
                       "root\n"},
        DamageCase{"ALoopThroughAChild",
                   IndexBuilder({.total_pages = 3})
                       .page(1, {.right_page = 2})
                       .page(2, {.entries = {{1, 0, number_key(1)}}})
                       .bytes(),
                   page_head_text(1, 0) + right_page_text(2) + page_head_text(2, 1) +
                       "    LEFT PAGE 1\n    dbf rec num 0\n    key: 1.000000e+000\n\n" +
                       right_page_text(0) +
                       "Error in page number 2: child page 1 is already on the path from the "
                       "root\n"},
        DamageCase{"DeeperThan64Levels", chain(70),
                   chain_text(64) +
                       "Error in page number 40: child page 41 lies deeper than 64 levels\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of LastShortKeyRunsOffThePageWithNoZeroByte: the count is 0x2a in both, but here
// a zero byte ends the last key inside the page, so all 42 entries and the right page are shown.
TEST(Damage, AFullPageOfShortKeysEndedByZeroBytesIsSound) {
    const RunResult r = run_on(full_page_of_short_keys(true));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(walk_part(r.output),
              crlf(page_head_text(1, 0x2a) + entries(42, "K") + right_page_text(0)) + CREDIT);
}

// The accepted side of the depth limit, which DeeperThan64Levels crosses. Page 0x40 is the 64th
// level and ends the chain with right page 0.
TEST(Damage, SixtyFourLevelsAreStillWalked) {
    const RunResult r = run_on(chain(64));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(walk_part(r.output), crlf(chain_text(63) + page_head_text(0x40, 0) + right_page_text(0)) + CREDIT);
}

TEST(Damage, SharedSubtreesStopAtAsManyVisitsAsTheFileHasPages) {
    // Page p names page p + 1 twice, so the walk would double at every
    // level: 2^20 visits in a file of 22 pages.
    const RunResult r = run_on(doubling(20));
    // Page 0 is the header, so the tree is pages 1 to 21. The walk goes down through all 21,
    // visits page 21 again from page 20, and has then used its 22 visits. Back in page 19, the
    // second pointer to page 20 is refused, hence page number 14 in hexadecimal.
    EXPECT_EQ(r.status, 1);
    std::size_t pages = 0;
    // Stepping `at` past each match keeps find from returning the same heading for ever.
    for (std::size_t at = 0; (at = r.output.find("PAGE NUM ", at)) != std::string::npos; ++at) ++pages;
    EXPECT_EQ(pages, 22u);  // every whole page of the file, the header included
    const std::string last = "Error in page number 14: the walk has visited more pages than the "
                             "file holds\r\n";
    // Must stop the test here: with a shorter output the unsigned subtraction below would wrap and
    // substr would throw.
    ASSERT_GE(r.output.size(), last.size());
    EXPECT_EQ(r.output.substr(r.output.size() - last.size()), last);
}

// Counts page headings, one for each visit, so a page reached twice counts twice.
std::size_t pages_shown(const std::string& output) {
    std::size_t pages = 0;
    for (std::size_t at = 0; (at = output.find("PAGE NUM ", at)) != std::string::npos; ++at) ++pages;
    return pages;
}

TEST(Damage, APartialLastPageAddsNoVisitToTheBudget) {
    // The budget is the file's whole pages: 22 here, with or without the
    // bytes of a 23rd page that is never whole.
    const Bytes whole = doubling(20);
    const RunResult expected = run_on(whole);
    // Makes sure the reference run really used up the budget; otherwise equal outputs below would
    // prove nothing about it.
    ASSERT_EQ(pages_shown(expected.output), 22u);
    // The shortest partial page, one in between and the longest, a byte short of whole. Rounding
    // the page count up would give 23 visits and one more page in the output.
    for (const std::size_t extra : {1u, 100u, 511u}) {
        Bytes partial = whole;
        partial.resize(whole.size() + extra, 0xee);
        const RunResult r = run_on(partial);
        EXPECT_EQ(r.status, 1) << extra;
        EXPECT_EQ(r.output, expected.output) << extra;
    }
}

// A page allocator that fails at once, passed to PageWalk in place of its usual one.
PageBuffer no_memory() { return nullptr; }

// Builds the walk by hand instead of through run_on, because the allocator has to be replaced.
TEST(Damage, NoMemoryForAPageBufferIsReportedNotRead) {
    const Bytes bytes = IndexBuilder({}).page(1, {}).bytes();
    MemoryFileSystem files(bytes);
    IndexFile* file = files.open("x").file;
    // Decoded straight from the bytes, not through `files`, so any read recorded there can only
    // come from the walk itself.
    const IndexHeader header = decode_header(std::span<const std::uint8_t, 512>(bytes.data(), 512));
    StringSink sink;
    TextReport report(sink, Delivery::in_blocks);
    PageWalk walk(*file, header, report, no_memory);
    const WalkOutcome outcome = walk.dump_page(1);
    // An assertion that ends the test, since the lines below dereference `stop`.
    ASSERT_TRUE(outcome.stop);
    EXPECT_TRUE(std::holds_alternative<NoMemory>(outcome.stop->reason));
    report.walk_stopped(*outcome.stop);
    // The sink's text is compared only after delivery, as the report was made to deliver in
    // blocks.
    report.deliver();
    EXPECT_EQ(sink.text, "Error: no memory for page number 1\r\n");
    // The buffer is asked for before the page is read, so a failed allocation leaves the file
    // untouched.
    EXPECT_TRUE(files.reads.empty());
}

}  // namespace
}  // namespace keyrake::testing
