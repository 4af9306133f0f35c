// keyrake on Clipper .ntx indexes: the whole report of trees built from
// their fields, byte for byte, and the one line each kind of damage ends it with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_files.hpp"
#include "support/ntx_builder.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

RunResult run_ntx(const Bytes& bytes, std::vector<std::string_view> args = {"test.ntx"},
                  Delivery delivery = Delivery::in_blocks) {
    return run_with(bytes, args, delivery);
}

// The header lines of NtxHeaderFields{} with key length 10 (item size 18,
// 50 items a page).
std::string default_header(std::string_view root = "400") {
    return lines({"signature 6", "version 1"}) + "root page offset " + std::string(root) + "\r\n" +
           lines({"free page offset 0", "item size 12", "key length a", "key decimals 0",
                  "max items per page 32", "half page 19", "key expression: 'NAME'", "FOR expression: ''",
                  "unique 0", "descending 0", "tag name: ''"});
}

// The slot table of a page of 50 items in their own slots: 2 + 2 * 51 = 104 (0x68), then 18 apart.
std::string identity_slots() {
    std::string text = "SLOT TABLE";
    for (unsigned i = 0; i < 51; ++i) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " %x", 0x68 + 18 * i);
        text += hex;
    }
    return text + "\r\n\r\n";
}

std::string item(std::string_view child, std::string_view record, std::string_view key) {
    return "    CHILD PAGE " + std::string(child) + "\r\n    dbf rec num " + std::string(record) +
           "\r\n    key: '" + std::string(key) + "'\r\n\r\n";
}

std::string right(std::string_view child) { return "    RIGHT CHILD PAGE " + std::string(child) + "\r\n\r\n\r\n"; }

std::string page_head(std::string_view offset, std::string_view count) {
    return "********************************************\r\nPAGE AT OFFSET " + std::string(offset) +
           "\r\nNUM KEYS THIS PAGE " + std::string(count) + "\r\n";
}

TEST(NtxReport, ATwoLevelTreeIsToldDepthFirstWithItsBranchKeysInPlace) {
    // The root's keys are real keys: BRAVO lies between the two leaves.
    const Bytes bytes = NtxBuilder()
                            .page(0x400, {.items = {{0x800, 2, "BRAVO"}}, .right_child = 0xc00})
                            .page(0x800, {.items = {{0, 1, "ALPHA"}}})
                            .page(0xc00, {.items = {{0, 3, "CHARLIE"}, {0, 4, "DELTA"}}})
                            .bytes();
    const RunResult r = run_ntx(bytes);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, default_header() + page_head("400", "1") + identity_slots() +
                            item("800", "2", "BRAVO     ") + right("c00") + page_head("800", "1") +
                            identity_slots() + item("0", "1", "ALPHA     ") + right("0") +
                            page_head("c00", "2") + identity_slots() + item("0", "3", "CHARLIE   ") +
                            item("0", "4", "DELTA     ") + right("0") + CREDIT);
}

TEST(NtxReport, ATerminalGetsTheSameBytesLineByLine) {
    NtxHeaderFields header{.key_length = 8, .key_decimals = 2, .key_expression = "AMOUNT"};
    const Bytes bytes = NtxBuilder(header)
                            .page(0x400, {.items = {{0x800, 2, "00012.50"}}, .right_child = 0xc00})
                            .page(0x800, {.items = {{0, 1, ",,,,*.',"}}})
                            .page(0xc00, {.items = {{0, 3, "ABC\nDEF"}}})
                            .bytes();
    const RunResult blocks = run_ntx(bytes);
    const RunResult terminal = run_ntx(bytes, {"test.ntx"}, Delivery::each_call);
    EXPECT_EQ(blocks.status, 0);
    EXPECT_EQ(terminal.status, 0);
    EXPECT_EQ(terminal.output, blocks.output);
    EXPECT_NE(blocks.output.find("    key: 'ABC\r\nDEF '\r\n\r\n"), std::string::npos) << blocks.output;
    EXPECT_NE(blocks.output.find("    key: ',,,,*.\','\r\n    number: -2.50\r\n\r\n"), std::string::npos);
}

TEST(NtxReport, ItemsFollowTheSlotTableNotTheirPlaceInThePage) {
    NtxPageFields root{.items = {{0, 7, "FIRST"}, {0, 9, "SECOND"}}, .slot_of = {2, 0}};
    const RunResult r = run_ntx(NtxBuilder().page(0x400, root).bytes());
    EXPECT_EQ(r.status, 0);
    // Place 0 uses slot 2 (0x8c), place 1 slot 0 (0x68), place 2 (the right child) slot 1.
    const std::string slots = identity_slots();
    std::string expected_slots = "SLOT TABLE 8c 68 7a" + slots.substr(std::string("SLOT TABLE 68 7a 8c").size());
    EXPECT_EQ(r.output, default_header() + page_head("400", "2") + expected_slots + item("0", "7", "FIRST     ") +
                            item("0", "9", "SECOND    ") + right("0") + CREDIT);
}

struct NumberCase {
    const char* name;
    std::uint16_t length, decimals;
    std::string key;
    std::string shown;  // the number line's text, or "" for none
};

class NtxNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NtxNumbers, AKeyInTheFormOfANumberIsShownAsOneToo) {
    const NumberCase& c = GetParam();
    NtxHeaderFields header{.key_length = c.length, .key_decimals = c.decimals, .key_expression = "AMOUNT"};
    const RunResult r = run_ntx(NtxBuilder(header).page(0x400, {.items = {{0, 1, c.key}}}).bytes());
    EXPECT_EQ(r.status, 0);
    const std::string number_line = c.shown.empty() ? "" : "    number: " + c.shown + "\r\n";
    const std::string told = "    key: '" + c.key + "'\r\n" + number_line + "\r\n    RIGHT CHILD PAGE 0\r\n";
    EXPECT_NE(r.output.find(told), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NtxNumbers,
    ::testing::Values(
        NumberCase{"Positive", 10, 2, "0000012.50", "12.50"},
        NumberCase{"Zero", 6, 2, "000.00", "0.00"},
        NumberCase{"Whole", 5, 0, "00042", "42"},
        // STR(-499, 13, 2): blanks and sign to '0', then each digit d to 0x2C - d.
        NumberCase{"Negative", 13, 2, ",,,,,,,(##.,,", "-499.00"},
        NumberCase{"NegativeWhole", 4, 0, ",,+,", "-10"},
        NumberCase{"Text", 5, 0, "SMITH", ""},
        NumberCase{"PointOutOfPlace", 6, 2, "0012.5", ""},
        NumberCase{"MixedSigns", 4, 0, "00+,", ""},
        NumberCase{"Blanks", 5, 0, "12   ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct DamageCase {
    const char* name;
    Bytes bytes;
    std::string last_line;  // the report's last line, CR LF included
};

Bytes damaged(NtxPageFields root, std::size_t size = 0) {
    NtxBuilder builder;
    builder.page(0x400, std::move(root));
    if (size) builder.size(size);
    return builder.bytes();
}

class NtxDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(NtxDamage, TheWalkStopsWithOneLineThatNamesThePage) {
    const RunResult r = run_ntx(GetParam().bytes);
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.output.size(), GetParam().last_line.size());
    EXPECT_EQ(r.output.substr(r.output.size() - GetParam().last_line.size()), GetParam().last_line) << r.output;
    EXPECT_EQ(r.output.find(CREDIT), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, NtxDamage,
    ::testing::Values(
        DamageCase{"ChildPastTheEnd", damaged({.items = {{0x2000, 1, "A"}}, .right_child = 0x2400}),
                   "Error reading page at offset 2000\r\n"},
        DamageCase{"PartOfAPage", damaged({.items = {{0x800, 1, "A"}}, .right_child = 0}, 0x800 + 512),
                   "Error reading page at offset 800\r\n"},
        DamageCase{"MoreKeysThanThePageHolds", damaged({.items = {{0, 1, "A"}}, .key_count = 0x33}),
                   "Error in page at offset 400: 33 keys are more than a page holds (32)\r\n"},
        DamageCase{"ASlotPastTheEnd",
                   damaged({.items = {{0, 1, "A"}, {0, 2, "B"}}, .slot_overrides = {{1, 1020}}}),
                   "    key: 'A         '\r\n\r\nError in page at offset 400: item 1 runs past the end of the page\r\n"},
        DamageCase{"TheRightChildPastTheEnd", damaged({.items = {{0, 1, "A"}}, .slot_overrides = {{1, 1022}}}),
                   "Error in page at offset 400: item 1 runs past the end of the page\r\n"},
        DamageCase{"AChildOffTheBoundary", damaged({.items = {{0x801, 1, "A"}}, .right_child = 0}),
                   "    RIGHT CHILD PAGE 0\r\n\r\n\r\nError in page at offset 400: child page 801 is not at a "
                   "page boundary\r\n"},
        DamageCase{"ALoop", damaged({.items = {{0x400, 1, "A"}}, .right_child = 0}),
                   "Error in page at offset 400: child page 400 is already on the path from the root\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NtxDamage, PagesSharedBetweenSubtreesStopTheWalkWithinThePagesTheFileHolds) {
    // Every page names the next twice: without the limit, 2^depth visits.
    NtxBuilder builder;
    for (std::uint32_t p = 1; p <= 8; ++p) {
        builder.page(p * 0x400, {.items = {{(p + 1) * 0x400, p, "K"}}, .right_child = (p + 1) * 0x400});
    }
    builder.page(9 * 0x400, {.items = {{0, 9, "L"}}});
    const Bytes bytes = builder.bytes();
    const RunResult r = run_ntx(bytes);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.output.ends_with("the walk has visited more pages than the file holds\r\n")) << r.output.substr(r.output.size() - 200);
    // As many pages told as the file holds pages of 1024 bytes, header and all.
    std::size_t told = 0;
    for (std::size_t at = 0; (at = r.output.find("PAGE AT OFFSET", at)) != std::string::npos; ++at) ++told;
    EXPECT_EQ(told, bytes.size() / 1024);
}

struct HeaderCase {
    const char* name;
    NtxHeaderFields header;
    std::string why;
};

class NtxHeaderFault : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(NtxHeaderFault, FieldsNoNtxCanHaveAreOneLineNamingWhatTheBytesLookLike) {
    const Bytes bytes = NtxBuilder(GetParam().header).page(0x400, {.items = {{0, 1, "A"}}}).bytes();
    const RunResult r = run_ntx(bytes);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Error: test.ntx is not a Clipper .ntx index: " + GetParam().why +
                            "; its bytes look like no index keyrake reads\r\n" + CREDIT);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, NtxHeaderFault,
    ::testing::Values(HeaderCase{"KeyLengthZero", {.key_length = 0, .item_size = 8}, "the key length is 0"},
                      HeaderCase{"ItemSize", {.item_size = 17}, "the item size is not the key length plus 8"},
                      HeaderCase{"NoItems", {.max_items = 0}, "a page holds no items"},
                      HeaderCase{"TooManyItems", {.max_items = 51}, "the items a page holds do not fit in a page"},
                      HeaderCase{"RootOffTheBoundary", {.root = 0x401}, "the root is not a page"},
                      HeaderCase{"RootZero", {.root = 0}, "the root is not a page"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NtxHeaderFault, AnNdxChosenAsAnNtxIsNamedForWhatItIs) {
    HeaderFields ndx;
    ndx.total_pages = 3;
    const Bytes bytes = IndexBuilder(ndx).page(1, {}).page(2, {}).bytes();
    const RunResult r = run_ntx(bytes, {"--format=ntx", "ORDERS.IDX"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Error: ORDERS.IDX is not a Clipper .ntx index: the item size is not the key length "
                        "plus 8; its bytes look like a dBASE III .ndx index\r\n" + CREDIT);
}

TEST(NtxHeaderFault, AFileShorterThanItsHeaderIsUnreadable) {
    const RunResult r = run_ntx(Bytes(1023, 0));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Error reading test.ntx\r\n" + CREDIT);
}

// The same bytes read by the format each command line chooses.
struct ChoiceCase {
    const char* name;
    std::vector<std::string_view> args;
    bool as_ntx;  // else as an .ndx (or the usage text)
    bool usage = false;
};

class FormatChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(FormatChoice, TheExtensionOrTheOptionChoosesTheFormat) {
    const Bytes bytes = NtxBuilder().page(0x400, {.items = {{0, 1, "A"}}}).bytes();
    const RunResult r = run_ntx(bytes, GetParam().args);
    if (GetParam().usage) {
        EXPECT_EQ(r.output, "USAGE: keyrake file.ndx\r\n\r\n" + CREDIT);
        EXPECT_EQ(r.status, 1);
    } else if (GetParam().as_ntx) {
        EXPECT_TRUE(r.output.starts_with("signature 6\r\n")) << r.output.substr(0, 80);
        EXPECT_EQ(r.status, 0);
    } else {
        EXPECT_TRUE(r.output.starts_with("start key page ")) << r.output.substr(0, 80);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, FormatChoice,
    ::testing::Values(ChoiceCase{"LowerCase", {"a.ntx"}, true}, ChoiceCase{"UpperCase", {"A.NTX"}, true},
                      ChoiceCase{"MixedCase", {"dir.ndx/a.NtX"}, true},
                      ChoiceCase{"OptionOnAnyName", {"--format=ntx", "/dev/stdin"}, true},
                      ChoiceCase{"OptionOverTheExtension", {"--format=ndx", "a.ntx"}, false},
                      ChoiceCase{"AnyOtherName", {"a.ntx.bak"}, false}, ChoiceCase{"Ndx", {"a.ndx"}, false},
                      ChoiceCase{"UnknownFormat", {"--format=zip", "a.ntx"}, false, true},
                      ChoiceCase{"OptionAfterThePath", {"a.ntx", "--format=ntx"}, false, true},
                      ChoiceCase{"TagWithoutItsName", {"--tag", "a.ntx"}, false, true},
                      ChoiceCase{"TagNameEmpty", {"--tag=", "a.ntx"}, false, true},
                      ChoiceCase{"TagTwice", {"--tag=A", "--tag=B", "a.ntx"}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of one index has no tag to choose: the name is refused, never ignored.
TEST(FormatChoice, ATagOfAFileOfOneIndexIsRefused) {
    const Bytes bytes = NtxBuilder().page(0x400, {.items = {{0, 1, "A"}}}).bytes();
    for (const std::vector<std::string_view>& args : std::vector<std::vector<std::string_view>>{
             {"--tag", "NAME", "a.ntx"}, {"--tag=NAME", "a.ntx"}, {"--format=ntx", "--tag", "NAME", "a.ntx"},
             {"--tag", "NAME", "--format=ntx", "a.ntx"}}) {
        const RunResult r = run_ntx(bytes, args);
        EXPECT_EQ(r.output, "Error: a.ntx is a Clipper .ntx index, which holds no tags\r\n" + CREDIT);
        EXPECT_EQ(r.status, 1);
    }
    const RunResult ndx = run_ntx(bytes, {"--tag=NAME", "a.ndx"});
    EXPECT_EQ(ndx.output, "Error: a.ndx is a dBASE III .ndx index, which holds no tags\r\n" + CREDIT);
}

TEST(FormatChoice, OneArgumentIsAPathWhateverItLooksLike) {
    MemoryFileSystem files;
    StringSink sink;
    const std::string_view args[] = {"--format=ntx"};
    EXPECT_EQ(run(args, files, sink, Delivery::in_blocks), 1);
    EXPECT_EQ(sink.text, "Error reading --format=ntx\r\n" + CREDIT);
}

}  // namespace
}  // namespace keyrake::testing
