// The page walk on sound and odd-but-readable trees, whole outputs.
#include <gtest/gtest.h>

#include "support/damaged_indexes.hpp"
#include "support/expected_report.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

// Entries of 16 bytes: 31 of them end at byte 500 and leave room for the 4-byte trailing pointer,
// while a 32nd would not fit in 512. The 4 pages include the header, so the tree is pages 1 to 3.
const HeaderFields NUMERIC{.root_page = 1, .total_pages = 4, .key_length = 8, .max_keys = 31,
                           .key_type = 1, .key_record_size = 16, .key_expression = "AMOUNT"};

// A root with one key and two leaves. The root's entry points left to page 2, whose last key
// equals the root's 20, and has record number 0; the larger key 35 is reached through the trailing
// pointer to page 3.
Bytes worked_example() {
    return IndexBuilder(NUMERIC)
        .page(1, {.entries = {{2, 0, number_key(20)}}, .right_page = 3})
        .page(2, {.entries = {{0, 3, number_key(10)}, {0, 1, number_key(20)}}})
        .page(3, {.entries = {{0, 2, number_key(35)}}})
        .bytes();
}

// The expected text is spelled out in full rather than put together by the helpers, so it also
// pins the layout they produce for other tests. Counts and sizes are hexadecimal (31 keys as 1f,
// 16 bytes as 10) and exponents have three digits. Each entry ends with a blank line and the right
// page starts with one, hence the two in a row.
TEST(PageWalk, ReproducesTheNumericWorkedExample) {
    const RunResult r = run_on(worked_example());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, crlf("start key page 1\n"
                             "Total pages in file 4\n"
                             "Index key len 8\n"
                             "Max keys page 1f\n"
                             "size key rec 10\n"
                             "key name: 'AMOUNT'\n"
                             "ndx key type 1\n"
                             "Unique 0\n"
                             "********************************************\n"
                             "PAGE NUM 1\n"
                             "NUM KEY RECS THIS PAGE 1\n"
                             "\n"
                             "    LEFT PAGE 2\n"
                             "    dbf rec num 0\n"
                             "    key: 2.000000e+001\n"
                             "\n"
                             "\n"
                             "    RIGHT PAGE 3\n"
                             "\n"
                             "\n"
                             "********************************************\n"
                             "PAGE NUM 2\n"
                             "NUM KEY RECS THIS PAGE 2\n"
                             "\n"
                             "    LEFT PAGE 0\n"
                             "    dbf rec num 3\n"
                             "    key: 1.000000e+001\n"
                             "\n"
                             "    LEFT PAGE 0\n"
                             "    dbf rec num 1\n"
                             "    key: 2.000000e+001\n"
                             "\n"
                             "\n"
                             "    RIGHT PAGE 0\n"
                             "\n"
                             "\n"
                             "********************************************\n"
                             "PAGE NUM 3\n"
                             "NUM KEY RECS THIS PAGE 1\n"
                             "\n"
                             "    LEFT PAGE 0\n"
                             "    dbf rec num 2\n"
                             "    key: 3.500000e+001\n"
                             "\n"
                             "\n"
                             "    RIGHT PAGE 0\n"
                             "\n"
                             "\n"
                             "Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\n"));
}

// Offsets are page number times 512, with the header at 0. The order shows the walk going depth
// first: the left child at 1024 before the right one at 1536.
TEST(PageWalk, ReadsEachVisitedPageOnceAtItsOffset) {
    MemoryFileSystem files(worked_example());
    StringSink sink;
    const std::string_view args[] = {"x.ndx"};
    ASSERT_EQ(run(args, files, sink, Delivery::in_blocks), 0);
    EXPECT_EQ(files.reads, (std::vector<std::uint64_t>{0, 512, 1024, 1536}));
}

// A whole page as the tool writes it, CR LF and all.
std::string tool_page(std::uint32_t number, std::uint32_t count, const std::string& entries,
                      std::uint32_t right) {
    // The conversion also covers `entries`, so a line feed inside a key is expected as CR LF, just
    // like the ends of lines.
    return crlf(page_text(number, count, entries, right));
}

TEST(PageWalk, ShortCharacterKeysRunOnIntoTheNextEntryAndTheTrailingPointer) {
    // Stride 12: a 4-byte key, so each 10-byte window shows the key, then
    // the next entry's left page, then two bytes of its record number.
    HeaderFields h{.key_length = 3, .max_keys = 42, .key_type = 0, .key_record_size = 12,
                   .key_expression = "COD_CLI "};
    IndexBuilder b(h);
    // Entry 0 has its key at bytes 12 to 15 of the page and its window at 12 to 21; byte 16, the
    // first of entry 1's left page, is zero and ends it. Entry 1 has its key at 24 to 27 and its
    // window at 24 to 33. That window reaches two bytes beyond the trailing pointer at 28, into
    // the stale bytes, but the zero at 28 stops it first. The record numbers hold printable bytes
    // so that a window starting too early would show them.
    b.page(1, {.entries = {{0, 0x0a0d4241, {'A', 'B', 'C', ' '}},  // record bytes "AB\r\n"
                           {0, 0x44434241, {0x80, 0xff, '\n', 'z'}}},
               .right_page = 0});
    // The trailing pointer is 0; stale bytes follow it.
    b.poke(512 + 4 + 2 * 12 + 4, {'s', 't', 'a', 'l', 'e', 0});
    const RunResult r = run_on(b.bytes());
    EXPECT_EQ(r.status, 0);
    // Entry 0's window: "ABC " then entry 1's left page (0) stops it.
    // Entry 1's window: 80 FF LF 'z', then the trailing pointer (0).
    EXPECT_EQ(walk_part(r.output),
              tool_page(1, 0x2,
                        entry_text(0, 0x0a0d4241, "ABC ") +
                            entry_text(0, 0x44434241, "\x80\xff\nz"),
                        0) +
                  CREDIT);
}

TEST(PageWalk, AWindowWithNoZeroByteShowsTenBytesAcrossTheNextEntry) {
    HeaderFields h{.key_length = 4, .max_keys = 42, .key_type = 0, .key_record_size = 12,
                   .key_expression = "K"};
    IndexBuilder b(h);
    // The numbers are stored low byte first: 0x34333231 is "1234", 0x38373635 is "5678" and
    // 0x00006665 is "ef" and two zeros. Entry 0 therefore shows 4 + 4 + 2 bytes and is cut at ten,
    // while entry 1 stops at the first zero after six.
    b.page(1, {.entries = {{0, 1, {'W', 'X', 'Y', 'Z'}}, {0x34333231, 0x38373635, {'a', 'b', 'c', 'd'}}},
               .right_page = 0x00006665});
    // These pointers lead outside the file, so the run fails, but a page is printed in full before
    // any child is read and both keys are still in the output.
    const RunResult r = run_on(b.bytes());
    // Entry 0 shows its key then entry 1's left page "1234" and "56";
    // entry 1 shows "abcd" then the trailing pointer's "ef" and its zeros.
    EXPECT_NE(r.output.find("    key: WXYZ123456\r\n"), std::string::npos);
    EXPECT_NE(r.output.find("    key: abcdef\r\n"), std::string::npos);
    EXPECT_EQ(r.status, 1);  // the right page 6665 is past the end of the file
}

// Page 0 is the header and as a pointer means no child, so neither the left pages nor the right
// page are followed.
TEST(PageWalk, ALeafPrintsItsEntriesAndWalksNothing) {
    IndexBuilder b({.key_type = 0, .key_record_size = 20, .key_expression = "CODE"});
    // One key exactly fills the 10-byte window, padding spaces included, and the other is cut to
    // it: "LONGER THAN TEN" shows as "LONGER THA".
    b.page(1, {.entries = {{0, 2, text_key("ALPHA", 10)}, {0, 1, text_key("LONGER THAN TEN", 15)}}});
    MemoryFileSystem files(b.bytes());
    StringSink sink;
    const std::string_view args[] = {"x.ndx"};
    EXPECT_EQ(run(args, files, sink, Delivery::in_blocks), 0);
    EXPECT_EQ(walk_part(sink.text),
              tool_page(1, 0x2, entry_text(0, 2, "ALPHA     ") + entry_text(0, 1, "LONGER THA"), 0) +
                  CREDIT);
    // The header and page 1. A followed zero pointer would add a read.
    EXPECT_EQ(files.reads.size(), 2u);
}

// The trailing pointer stands at byte 4 + count * stride, which is byte 4 when the count is 0. An
// empty page can therefore still lead to a child, unlike one with a negative count.
TEST(PageWalk, KeyCountZeroShowsAndFollowsThePointerAtByteFour) {
    IndexBuilder b({.total_pages = 3});
    b.page(1, {.right_page = 2}).page(2, {.entries = {{0, 9, number_key(1)}}});
    const RunResult r = run_on(b.bytes());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(walk_part(r.output), tool_page(1, 0x0, "", 2) +
                                       tool_page(2, 0x1, entry_text(0, 9, "1.000000e+000"), 0) +
                                       CREDIT);
}

// The count is printed as the unsigned ffffffff but taken as signed, -1. The right page is still
// shown, though not followed.
TEST(PageWalk, ANegativeKeyCountListsNothingAndWalksNothing) {
    IndexBuilder b({.total_pages = 3});
    b.page(1, {.entries = {}, .right_page = 2, .key_count = 0xffffffff});
    // Page 2 is a sound page, so a walk that did follow the pointer would print it and fail the
    // comparison instead of stopping with an error.
    b.page(2, {.entries = {{0, 9, number_key(1)}}});
    const RunResult r = run_on(b.bytes());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(walk_part(r.output), tool_page(1, 0xffffffff, "", 2) + CREDIT);
}

// The lowest signed 32-bit value, which has no positive counterpart, so code that negated the
// count would not get a usable number.
TEST(PageWalk, KeyCount80000000IsNegativeListsNothingAndWalksNothing) {
    IndexBuilder b({.total_pages = 3});
    b.page(1, {.entries = {}, .right_page = 2, .key_count = 0x80000000});
    b.page(2, {.entries = {{0, 9, number_key(1)}}});
    MemoryFileSystem files(b.bytes());
    StringSink sink;
    const std::string_view args[] = {"x.ndx"};
    EXPECT_EQ(run(args, files, sink, Delivery::in_blocks), 0);
    EXPECT_EQ(walk_part(sink.text), tool_page(1, 0x80000000, "", 2) + CREDIT);
    // Only the header and page 1: page 2 is not even read, which the output alone could not show.
    EXPECT_EQ(files.reads, (std::vector<std::uint64_t>{0, 512}));
}

// 126 is the highest count accepted, whatever the stride; the damage tests refuse 127 for this
// same page. At stride 4, 126 entries end at byte 508 and leave just the 4 bytes of the trailing
// pointer. Each listed entry has left page 0, so the repeats lead to no child.
TEST(PageWalk, StrideZeroWith126KeysListsEntryZero126TimesAndCompletes) {
    const RunResult r = run_on(page_of({.key_type = 0, .stride = 0, .count = 126}));
    EXPECT_EQ(r.status, 0);
    std::string listed;
    for (int i = 0; i < 126; ++i) listed += entry_text(0, 1, "K");
    EXPECT_EQ(walk_part(r.output), tool_page(1, 0x7e, listed, 0) + CREDIT);
}

// The second visit is no loop, because page 2 has left the path from the root by then. The visits
// to pages 1, 2 and 2 make three, as many as the file has pages, so the budget is just enough.
TEST(PageWalk, AChildNamedTwiceIsReadAndPrintedTwice) {
    IndexBuilder b({.total_pages = 3});
    b.page(1, {.entries = {{2, 0, number_key(5)}}, .right_page = 2});
    b.page(2, {.entries = {{0, 1, number_key(5)}}});
    MemoryFileSystem files(b.bytes());
    StringSink sink;
    const std::string_view args[] = {"x.ndx"};
    EXPECT_EQ(run(args, files, sink, Delivery::in_blocks), 0);
    const std::string leaf = tool_page(2, 0x1, entry_text(0, 1, "5.000000e+000"), 0);
    EXPECT_EQ(walk_part(sink.text),
              tool_page(1, 0x1, entry_text(2, 0, "5.000000e+000"), 2) + leaf + leaf + CREDIT);
    // Offset 1024 comes twice: the page is read again for its second visit, not kept from the
    // first.
    EXPECT_EQ(files.reads, (std::vector<std::uint64_t>{0, 512, 1024, 1024}));
}

// Page 1 shows its pointer to page 9 before anything tries to follow it, and the sound left child
// is walked first. The error then takes the place of the credit line.
TEST(PageWalk, AChildPastTheEndStopsWithThePageReadErrorAfterEarlierPages) {
    IndexBuilder b({.total_pages = 3});
    b.page(1, {.entries = {{2, 0, number_key(5)}}, .right_page = 9});
    b.page(2, {.entries = {{0, 1, number_key(5)}}});
    const RunResult r = run_on(b.bytes());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(walk_part(r.output),
              tool_page(1, 0x1, entry_text(2, 0, "5.000000e+000"), 9) +
                  tool_page(2, 0x1, entry_text(0, 1, "5.000000e+000"), 0) +
                  crlf("Error reading page number 9\n"));
}

// The offset needs more than 32 bits: 0xffffffff * 512 is 0x1fffffffe00, which would wrap to
// 0xfffffe00 in 32-bit arithmetic.
TEST(PageWalk, PageFfffffffIsAReadErrorNotAnOverflow) {
    MemoryFileSystem files(IndexBuilder({.root_page = 0xffffffff}).page(1, {}).bytes());
    StringSink sink;
    const std::string_view args[] = {"x.ndx"};
    EXPECT_EQ(run(args, files, sink, Delivery::in_blocks), 1);
    // No page heading comes before the error, since a page is shown only after it has been read
    // whole.
    EXPECT_EQ(walk_part(sink.text), crlf("Error reading page number ffffffff\n"));
    // The last read asked for must be at the full 64-bit offset; the message alone would look the
    // same with a wrapped one.
    EXPECT_EQ(files.reads.back(), std::uint64_t{0xffffffff} * 512);
}

TEST(PageWalk, APartialLastPageIsAReadError) {
    IndexBuilder b({.total_pages = 3});
    b.page(1, {.right_page = 2}).page(2, {.entries = {{0, 1, number_key(5)}}});
    // 1535 bytes, one short of the end of page 2. Nothing of the page is shown, although nearly
    // all of it is there.
    b.resize(512 * 2 + 511);
    const RunResult r = run_on(b.bytes());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(walk_part(r.output), tool_page(1, 0x0, "", 2) + crlf("Error reading page number 2\n"));
}

// The stride is the low 16 bits of the field, 0x0028 or 40, which puts entry 1 at byte 44. Taken
// as 32 bits it would be 262184, and entry 1 would lie far outside the page.
TEST(PageWalk, UnusedHighBitsOfTheRecordSizeDoNotMoveEntries) {
    // 0x00040028: entries 0x28 bytes apart, as some writers leave it.
    IndexBuilder b({.key_length = 30, .max_keys = 12, .key_type = 0, .key_record_size = 0x00040028});
    // The keys are padded with spaces to 30 bytes, so the window shows the five or six letters and
    // then spaces up to ten.
    b.page(1, {.entries = {{0, 1, text_key("FIRST", 30)}, {0, 2, text_key("SECOND", 30)}}});
    const RunResult r = run_on(b.bytes());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(walk_part(r.output),
              tool_page(1, 0x2, entry_text(0, 1, "FIRST     ") + entry_text(0, 2, "SECOND    "), 0) +
                  CREDIT);
}

TEST(PageWalk, StrideZeroListsEntryZeroAsOftenAsTheCountSays) {
    IndexBuilder b({.key_type = 0, .key_record_size = 0});
    // Written byte by byte: the count 3 at the start of page 1, then one entry's left page, record
    // number and key. With stride 0 the trailing pointer is that same left page, so its 0 both
    // ends the walk and is shown as the right page. The resize comes first so that page 1 exists
    // to be written to.
    b.resize(1024).poke_u32(512, 3).poke_u32(516, 0).poke_u32(520, 7).poke(524, {'K', 0});
    const RunResult r = run_on(b.bytes());
    EXPECT_EQ(r.status, 0);
    // Every entry and the trailing pointer are the same bytes at byte 4.
    const std::string entry = entry_text(0, 7, "K");
    EXPECT_EQ(walk_part(r.output), tool_page(1, 0x3, entry + entry + entry, 0) + CREDIT);
}

// One key length with its record size, and the output expected for the same three-page tree. The
// text uses plain \n, which the test converts.
struct PaddedKeyCase {
    // Also the test's name suffix, so it must be unique and hold only characters GoogleTest
    // accepts in names.
    const char* name;
    std::uint16_t key_length;
    std::uint32_t record_size;
    const char* output;  // the whole run
    friend void PrintTo(const PaddedKeyCase& c, std::ostream* os) { *os << c.name; }
};

class PaddedKeys : public ::testing::TestWithParam<PaddedKeyCase> {};

// Keys of 8 and 9 bytes in records of 16 and 20, as dBASE pads them: in a
// leaf the 10-byte window ends in zero bytes (the next entry's left page,
// the trailing pointer or the padding), which are not shown. In the root,
// an 8-byte key's window runs on into the page number that follows it.
TEST_P(PaddedKeys, ShowTheKeyWithoutTheZeroBytesAfterIt) {
    const PaddedKeyCase& c = GetParam();
    IndexBuilder b({.total_pages = 4, .key_length = c.key_length, .max_keys = 25, .key_type = 0,
                    .key_record_size = c.record_size, .key_expression = "LASTNAME"});
    // The root key starts at byte 12 and its window ends at byte 21. With 16-byte records the
    // trailing pointer is at byte 20, so its low byte 3 is shown after the 8-byte key and the next
    // byte, zero, ends the window. With 20-byte records the 9-byte key ends at byte 20 and the
    // zero padding at byte 21 ends the window before the pointer at 24.
    b.page(1, {.entries = {{2, 0, text_key("JONES", c.key_length)}}, .right_page = 3});
    // In this leaf the entry after ADAMS has left page 0, and the pointer after the last entry is
    // 0 too, so no stray byte follows either key.
    b.page(2, {.entries = {{0, 4, text_key("ADAMS", c.key_length)},
                           {0, 2, text_key("JONES", c.key_length)}}});
    b.page(3, {.entries = {{0, 1, text_key("SMITH", c.key_length)}}});
    const RunResult r = run_on(b.bytes());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, crlf(c.output));
}

// The spaces after the names belong to the keys and must stay: JONES is followed by three in the
// 8-byte case and four in the 9-byte one. Sizes are hexadecimal, so 25 keys read 19 and 20 bytes
// read 14.
INSTANTIATE_TEST_SUITE_P(
    Lengths, PaddedKeys,
    ::testing::Values(
        PaddedKeyCase{"EightBytesInSixteen", 8, 16,
                      "start key page 1\nTotal pages in file 4\nIndex key len 8\n"
                      "Max keys page 19\nsize key rec 10\nkey name: 'LASTNAME'\n"
                      "ndx key type 0\nUnique 0\n"
                      "********************************************\nPAGE NUM 1\n"
                      "NUM KEY RECS THIS PAGE 1\n\n"
                      "    LEFT PAGE 2\n    dbf rec num 0\n    key: JONES   \x03\n\n"
                      "\n    RIGHT PAGE 3\n\n\n"
                      "********************************************\nPAGE NUM 2\n"
                      "NUM KEY RECS THIS PAGE 2\n\n"
                      "    LEFT PAGE 0\n    dbf rec num 4\n    key: ADAMS   \n\n"
                      "    LEFT PAGE 0\n    dbf rec num 2\n    key: JONES   \n\n"
                      "\n    RIGHT PAGE 0\n\n\n"
                      "********************************************\nPAGE NUM 3\n"
                      "NUM KEY RECS THIS PAGE 1\n\n"
                      "    LEFT PAGE 0\n    dbf rec num 1\n    key: SMITH   \n\n"
                      "\n    RIGHT PAGE 0\n\n\n"
                      "Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\n"},
        PaddedKeyCase{"NineBytesInTwenty", 9, 20,
                      "start key page 1\nTotal pages in file 4\nIndex key len 9\n"
                      "Max keys page 19\nsize key rec 14\nkey name: 'LASTNAME'\n"
                      "ndx key type 0\nUnique 0\n"
                      "********************************************\nPAGE NUM 1\n"
                      "NUM KEY RECS THIS PAGE 1\n\n"
                      "    LEFT PAGE 2\n    dbf rec num 0\n    key: JONES    \n\n"
                      "\n    RIGHT PAGE 3\n\n\n"
                      "********************************************\nPAGE NUM 2\n"
                      "NUM KEY RECS THIS PAGE 2\n\n"
                      "    LEFT PAGE 0\n    dbf rec num 4\n    key: ADAMS    \n\n"
                      "    LEFT PAGE 0\n    dbf rec num 2\n    key: JONES    \n\n"
                      "\n    RIGHT PAGE 0\n\n\n"
                      "********************************************\nPAGE NUM 3\n"
                      "NUM KEY RECS THIS PAGE 1\n\n"
                      "    LEFT PAGE 0\n    dbf rec num 1\n    key: SMITH    \n\n"
                      "\n    RIGHT PAGE 0\n\n\n"
                      "Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A key type and the header line it must give. The line is the only part of the output that
// differs between the cases.
struct KeyTypeCase {
    const char* name;
    std::uint16_t key_type;
    const char* type_line;
    friend void PrintTo(const KeyTypeCase& c, std::ostream* os) { *os << c.name; }
};

class NumericKeyTypes : public ::testing::TestWithParam<KeyTypeCase> {};

// Only key type 0 is text: every other value shows the key bytes as a double.
TEST_P(NumericKeyTypes, ShowEveryKeyAsADouble) {
    IndexBuilder b({.key_type = GetParam().key_type, .key_expression = "AMOUNT"});
    // -1234566.5 is an exact tie at six decimals and must round away from zero to 1.234567;
    // rounding ties to even would give 1.234566. 0.1 checks a negative exponent. The third key is
    // eight bytes of 0x41, which as text would read AAAAAAAA, so a wrong choice between text and
    // number shows at once.
    b.page(1, {.entries = {{0, 3, number_key(-1234566.5)}, {0, 1, number_key(0.1)},
                           {0, 2, bits_key(0x4141414141414141u)}}});
    const RunResult r = run_on(b.bytes());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, crlf(std::string("start key page 1\nTotal pages in file 2\nIndex key len 8\n"
                                         "Max keys page 1f\nsize key rec 10\nkey name: 'AMOUNT'\n") +
                             GetParam().type_line +
                             "Unique 0\n"
                             "********************************************\nPAGE NUM 1\n"
                             "NUM KEY RECS THIS PAGE 3\n\n"
                             "    LEFT PAGE 0\n    dbf rec num 3\n    key: -1.234567e+006\n\n"
                             "    LEFT PAGE 0\n    dbf rec num 1\n    key: 1.000000e-001\n\n"
                             "    LEFT PAGE 0\n    dbf rec num 2\n    key: 2.261635e+006\n\n"
                             "\n    RIGHT PAGE 0\n\n\n"
                             "Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\n"));
}

// 0x8000 has a zero low byte and is negative as a signed 16-bit value, so it catches a check of
// the low byte alone or for values above zero. ffff shows that the type is printed as unsigned 16
// bits, without sign extension.
INSTANTIATE_TEST_SUITE_P(
    Types, NumericKeyTypes,
    ::testing::Values(KeyTypeCase{"One", 1, "ndx key type 1\n"},
                      KeyTypeCase{"Two", 2, "ndx key type 2\n"},
                      KeyTypeCase{"TopBitOnly", 0x8000, "ndx key type 8000\n"},
                      KeyTypeCase{"AllBits", 0xffff, "ndx key type ffff\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace keyrake::testing
