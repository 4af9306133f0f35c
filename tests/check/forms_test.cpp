// The two forms, whole: the text a person reads (verdict, lines, caps,
// totals) and the JSON a script reads (escaping, the summary).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "index_check/escaped_text.hpp"
#include "index_check/json_form.hpp"
#include "index_check/finding_fields.hpp"
#include "index_check/finding_text.hpp"
#include "index_check/text_form.hpp"
#include "support/memory_files.hpp"
#include "support/check_fixtures.hpp"
#include "support/memory_tables.hpp"

namespace keyrake::testing {
namespace {

Bytes fixture(const std::string& name) {
    for (const CheckFixture& f : check_fixtures()) {
        if (f.name == name) return f.index;
    }
    ADD_FAILURE() << "no fixture " << name;
    return {};
}

std::string text_of(const Bytes& index) { return check_on(index, std::nullopt, false).out; }

TEST(TextForm, SoundIndex) {
    EXPECT_EQ(text_of(fixture("sound")),
              "test.ndx, the index alone: no damage found\n"
              "totals: 3 pages, 3 entries; damage 0, notes 0\n");
}

TEST(TextForm, LoopsAndNotes) {
    EXPECT_EQ(text_of(fixture("loops")),
              "test.ndx, the index alone: damage found\n"
              "page 1 points to page 1, which is on its own path from the root: a loop\n"
              "page 4 points to page 3, which is on its own path from the root: a loop\n"
              "page 4 points to page 3, which is on its own path from the root: a loop\n"
              "totals: 4 pages, 1 entry; damage 3, notes 0\n"
              "what to do: rebuild the index from its table: keyrake-reindex --force TABLE test.ndx --like test.ndx\n");
    EXPECT_EQ(text_of(fixture("free page")),
              "test.ndx, the index alone: no damage found\n"
              "note: 1 page of the index is reached by no pointer (free pages, or pages below damage)\n"
              "note: the index header counts 4 pages, the index file holds 5\n"
              "totals: 3 pages, 2 entries; damage 0, notes 2\n");
}

TEST(TextForm, PagesInHexAndEachKindInItsWords) {
    EXPECT_EQ(text_of(fixture("too deep")),
              "test.ndx, the index alone: damage found\n"
              "page 0x40 points to page 0x41, more than 64 levels below the root\n"
              "note: 2 pages of the index are reached by no pointer (free pages, or pages below damage)\n"
              "totals: 64 pages, 0 entries; damage 1, notes 1\n"
              "what to do: rebuild the index from its table: keyrake-reindex --force TABLE test.ndx --like test.ndx\n");
    EXPECT_EQ(text_of(fixture("mixed pages")),
              "test.ndx, the index alone: damage found\n"
              "page 1 is a leaf, but its right pointer names page 2\n"
              "page 3 mixes entries that point to pages below with entries that do not\n"
              "page 5 points to pages below, but its right pointer is zero\n"
              "totals: 5 pages, 1 entry; damage 3, notes 0\n"
              "what to do: rebuild the index from its table: keyrake-reindex --force TABLE test.ndx --like test.ndx\n");
    EXPECT_EQ(text_of(fixture("unique: equal keys")),
              "test.ndx, the index alone: damage found\n"
              "page 0x2, entry 0: key \"M\" equals the last key before its page, which a unique index may not "
              "hold twice\n"
              "page 0x1, entry 1: key \"ADAMS\" is in this unique index a second time\n"
              "page 0x2, entry 0: key \"M\" is in this unique index a second time\n"
              "totals: 3 pages, 4 entries; damage 3, notes 0\n"
              "what to do: rebuild the index from its table: keyrake-reindex --force TABLE test.ndx --like test.ndx\n");
    EXPECT_EQ(text_of(fixture("key range")),
              "test.ndx, the index alone: damage found\n"
              "page 0x1, entry 1: key \"ZORN\" is above \"M\", the highest key the pages above allow here\n"
              "page 0x2, entry 0: key \"BAKER\" is below \"M\", the lowest key the pages above allow here\n"
              "totals: 3 pages, 4 entries; damage 2, notes 0\n"
              "what to do: rebuild the index from its table: keyrake-reindex --force TABLE test.ndx --like test.ndx\n");
}

TEST(TextForm, KeysEscapedAndNumbersPlain) {
    HeaderFields h = character_header(1, 2);
    Bytes odd = text_key("O\"K\\", 8);
    odd[5] = 0x01;
    odd[6] = 0xe9;
    IndexBuilder b(h);
    b.page(1, {.entries = {{0, 1, text_key("Z", 8)}, {0, 2, odd}}});
    EXPECT_EQ(text_of(b.bytes()),
              "test.ndx, the index alone: damage found\n"
              "page 0x1, entry 1: key \"O\\x22K\\x5c \\x01\\xe9\" is lower than the key before it, \"Z\"\n"
              "totals: 1 page, 2 entries; damage 1, notes 0\n"
              "what to do: rebuild the index from its table: keyrake-reindex --force TABLE test.ndx --like test.ndx\n");

    const HeaderFields n{.root_page = 1, .total_pages = 2, .key_type = 1, .key_expression = "AMOUNT"};
    const Bytes numbers = IndexBuilder(n)
                              .page(1, {.entries = {{0, 1, number_key(2451545)}, {0, 2, number_key(-0.75)},
                                                    {0, 3, number_key(1e21)}, {0, 0, number_key(1e-7)}}})
                              .bytes();
    EXPECT_EQ(text_of(numbers),
              "test.ndx, the index alone: damage found\n"
              "page 0x1, entry 1: key -0.75 is lower than the key before it, 2451545\n"
              "page 0x1, entry 3: key 0.0000001 is lower than the key before it, 1000000000000000000000\n"
              "page 0x1, entry 3: key 0.0000001 names record 0, which no table has\n"
              "totals: 1 page, 4 entries; damage 3, notes 0\n"
              "what to do: rebuild the index from its table: keyrake-reindex --force TABLE test.ndx --like test.ndx\n");
}

TEST(TextForm, TwentyLinesOfAKindThenACount) {
    // 26 keys from Z down to A: 25 out of order.
    PageFields page;
    for (std::uint32_t i = 0; i < 26; ++i) {
        page.entries.push_back({0, i + 1, text_key(std::string(1, static_cast<char>('Z' - i)), 8)});
    }
    HeaderFields h = character_header(1, 2);
    h.key_record_size = 12;  // 26 entries fit at 12 bytes
    h.key_length = 4;
    h.max_keys = 42;
    for (auto& e : page.entries) e.key.resize(4);
    std::string expected = "test.ndx, the index alone: damage found\n";
    for (int i = 1; i <= 20; ++i) {
        expected += "page 0x1, entry " + std::to_string(i) + ": key \"" + std::string(1, static_cast<char>('Z' - i)) +
                    "\" is lower than the key before it, \"" + std::string(1, static_cast<char>('Z' - i + 1)) + "\"\n";
    }
    expected += "... and 5 more of these (key_order)\n"
                "totals: 1 page, 26 entries; damage 25, notes 0\n"
                "what to do: rebuild the index from its table: keyrake-reindex --force TABLE test.ndx --like test.ndx\n";
    const Bytes index = IndexBuilder(h).page(1, page).bytes();
    EXPECT_EQ(text_of(index), expected);
    // JSON has them all.
    const std::string json = check_on(index, std::nullopt, true).out;
    EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 26);
}

TEST(JsonForm, SummaryNamesTheFilesAndCounts) {
    const CheckResult r = check_on(fixture("free page"), std::nullopt, true);
    EXPECT_EQ(r.out,
              "{\"finding\": \"total_pages\", \"header\": 4, \"file\": 5}\n"
              "{\"finding\": \"unreached_pages\", \"count\": 1}\n"
              "{\"summary\": {\"index\": \"test.ndx\", \"table\": null, \"pages\": 3, \"entries\": 2, "
              "\"damage\": 0, \"notes\": 2}}\n");
}

// A file of many tags: each finding names its tag, and the summary lists
// every tag checked with its expression and counts.
class TaggedForms : public ::testing::Test {
protected:
    static check::Finding in_tag(check::FindingKind kind, std::string tag) {
        check::Finding f;
        f.kind = kind;
        f.page = 0x400;
        f.entry = 2;
        f.tag = std::move(tag);
        return f;
    }
    static check::CheckSummary summary() {
        check::CheckSummary s{.index_path = "t.cdx", .table_path = std::nullopt, .pages = 3, .entries = 5};
        s.damage = 1;
        s.tags = {{.name = "NAME", .expression = "UPPER(NAME)", .pages = 2, .entries = 3},
                  {.name = "ID", .expression = "ID", .pages = 1, .entries = 2}};
        return s;
    }
    template <typename Form>
    std::string written() {
        StringSink sink;
        check::OutputBuffer out(sink);
        Form form(out);
        form.found(in_tag(check::FindingKind::key_order, "NAME"));
        form.finish(summary());
        out.flush();
        return sink.text;
    }
};

TEST_F(TaggedForms, JsonNamesTheTagOfEachFindingAndListsTheTags) {
    EXPECT_EQ(written<check::JsonForm>(),
              "{\"finding\": \"key_order\", \"tag\": \"NAME\", \"page\": 1024, \"entry\": 2}\n"
              "{\"summary\": {\"index\": \"t.cdx\", \"table\": null, \"pages\": 3, \"entries\": 5, \"tags\": "
              "[{\"tag\": \"NAME\", \"expression\": \"UPPER(NAME)\", \"pages\": 2, \"entries\": 3}, "
              "{\"tag\": \"ID\", \"expression\": \"ID\", \"pages\": 1, \"entries\": 2}], \"damage\": 1, \"notes\": 0}}\n");
}

TEST_F(TaggedForms, TextNamesTheTagOfEachLineAndCountsEachTag) {
    const std::string text = written<check::TextForm>();
    EXPECT_NE(text.find("\ntag NAME: page 0x400, entry 2: "), std::string::npos) << text;
    EXPECT_NE(text.find("\ntag NAME: UPPER(NAME); 2 pages, 3 entries\ntag ID: ID; 1 page, 2 entries\ntotals: 3 pages"),
              std::string::npos)
        << text;
}

// Every kind has a name of its own and words of its own, and the text form
// holds a finding of each: tables indexed by kind cover them all.
TEST(TextForm, AnUnnamedTagOfItsOwnIsNoTagLine) {
    StringSink sink;
    check::OutputBuffer out(sink);
    check::TextForm form(out);
    check::CheckSummary s{};
    s.index_path = "s.idx";
    s.pages = 1;
    s.entries = 18;
    s.tags = {{.name = "", .expression = "L_NAME", .pages = 1, .entries = 18}};
    form.finish(s);
    out.flush();
    EXPECT_EQ(sink.text, "s.idx, the index alone: no damage found\ntotals: 1 page, 18 entries; damage 0, notes 0\n");
}

TEST(FindingKinds, EveryKindHasItsNameAndItsWords) {
    std::set<std::string_view> names;
    StringSink sink;
    check::OutputBuffer out(sink);
    check::TextForm form(out);
    for (std::size_t k = 0; k < check::KIND_COUNT; ++k) {
        const auto kind = static_cast<check::FindingKind>(k);
        const std::string_view name = check::kind_fields(kind).name;
        EXPECT_NE(name, "unknown") << k;
        EXPECT_TRUE(names.insert(name).second) << name;
        check::Finding f;
        f.kind = kind;
        f.page = 0x400;
        f.entry = 1;
        f.record = 2;
        EXPECT_FALSE(check::finding_line(f, check::TextContext{}).empty()) << name;
        form.found(f);
    }
    // The count stops at the last kind, not before it.
    EXPECT_EQ(check::kind_fields(static_cast<check::FindingKind>(check::KIND_COUNT)).name, "unknown");
    form.finish(check::CheckSummary{});
    out.flush();
    EXPECT_EQ(std::count(sink.text.begin(), sink.text.end(), '\n'),
              static_cast<std::ptrdiff_t>(check::KIND_COUNT) + 3) << sink.text;
}

TEST(JsonForm, StringsAreValidJsonWhateverTheBytes) {
    EXPECT_EQ(check::json_string("A\"B\\C\n\x01\x7f"), "\"A\\\"B\\\\C\\u000a\\u0001\\u007f\"");
    // Well-formed UTF-8 stays; a stray byte, a truncated sequence, an
    // overlong form and a surrogate each become the code point of their bytes.
    EXPECT_EQ(check::json_string("caf\xc3\xa9 \xe2\x82\xac"), "\"caf\xc3\xa9 \xe2\x82\xac\"");
    EXPECT_EQ(check::json_string("\xe9 \xe2\x82 \xc0\x80 \xed\xa0\x80"),
              "\"\\u00e9 \\u00e2\\u0082 \\u00c0\\u0080 \\u00ed\\u00a0\\u0080\"");
}

}  // namespace
}  // namespace keyrake::testing
