// The report as data: what the recorder keeps of a run, and a tee that
// feeds the text report and the recorder the same events.
#include <gtest/gtest.h>

#include "report_output/text_report.hpp"
#include "support/damaged_indexes.hpp"
#include "support/examples.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

Bytes worked_example() {
    return IndexBuilder({.total_pages = 4})
        .page(1, {.entries = {{2, 0, number_key(20)}}, .right_page = 3})
        .page(2, {.entries = {{0, 3, number_key(10)}, {0, 1, number_key(20)}}})
        .page(3, {.entries = {{0, 2, number_key(35)}}})
        .bytes();
}

struct PageShape {
    std::uint32_t page;
    unsigned depth;
    std::uint32_t key_count;
    std::vector<std::uint32_t> records;
    std::optional<std::uint32_t> right;
    bool operator==(const PageShape&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const PageShape& s) {
        return os << "page " << s.page << " depth " << s.depth << " count " << s.key_count;
    }
};

std::vector<PageShape> shapes(const RecordedReport& report) {
    std::vector<PageShape> out;
    for (const RecordedPage& p : report.pages) {
        PageShape s{p.page_number, p.depth, p.key_count, {}, p.right_page};
        for (const RecordedEntry& e : p.entries) s.records.push_back(e.record_number);
        out.push_back(s);
    }
    return out;
}

TEST(RecordedReport, KeepsEveryPageInWalkOrderWithItsDepthAndEntries) {
    const Recorded r = record_on(worked_example());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.report.complete);
    EXPECT_FALSE(r.report.stop);
    ASSERT_TRUE(r.report.header);
    EXPECT_EQ(r.report.header->root_page, 1u);
    EXPECT_EQ(r.report.header->key_expression, "AMOUNT");
    EXPECT_EQ(shapes(r.report), (std::vector<PageShape>{{1, 0, 1, {0}, 3}, {2, 1, 2, {3, 1}, 0},
                                                        {3, 1, 1, {2}, 0}}));
    const RecordedEntry& first = r.report.pages[0].entries[0];
    EXPECT_EQ(first.left_page, 2u);
    EXPECT_EQ(first.kind, KeyKind::numeric);
    EXPECT_EQ(first.key, number_key(20));
}

TEST(RecordedReport, NamesTheStopWithItsTypedDetail) {
    const Bytes loop = IndexBuilder({.total_pages = 3})
                           .page(1, {.right_page = 2})
                           .page(2, {.entries = {{1, 0, number_key(1)}}})
                           .bytes();
    const Recorded r = record_on(loop);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.report.complete);
    ASSERT_TRUE(r.report.stop);
    EXPECT_EQ(r.report.stop->page, 2u);
    ASSERT_TRUE(std::holds_alternative<ChildOnPath>(r.report.stop->reason));
    EXPECT_EQ(std::get<ChildOnPath>(r.report.stop->reason).child, 1u);

    const Recorded deep = record_on(chain(70));
    ASSERT_TRUE(deep.report.stop);
    ASSERT_TRUE(std::holds_alternative<TooDeep>(deep.report.stop->reason));
    EXPECT_EQ(std::get<TooDeep>(deep.report.stop->reason).levels, 64u);
    EXPECT_EQ(deep.report.pages.size(), 64u);
    EXPECT_EQ(deep.report.pages.back().depth, 63u);
}

TEST(RecordedReport, APageCutShortHasNoRightPage) {
    const Recorded r = record_on(page_of({.key_type = 0, .stride = 20, .count = 30}));
    ASSERT_EQ(r.report.pages.size(), 1u);
    EXPECT_EQ(r.report.pages[0].entries.size(), 25u);
    EXPECT_FALSE(r.report.pages[0].right_page);
    ASSERT_TRUE(r.report.stop);
    EXPECT_EQ(std::get<KeyPastEnd>(r.report.stop->reason).entry, 25u);
}

TEST(RecordedReport, UsageAndUnreadableHeadersAreKept) {
    MemoryFileSystem files(Bytes(100));
    ReportRecorder usage, unreadable;
    EXPECT_EQ(run({}, files, usage), 1);
    EXPECT_TRUE(usage.report().usage);
    const std::string_view args[] = {"short.ndx"};
    EXPECT_EQ(run(args, files, unreadable), 1);
    EXPECT_EQ(unreadable.report().unreadable_path, "short.ndx");
    EXPECT_EQ(unreadable.report().unreadable_why, OpenFailure::unreadable);
    EXPECT_FALSE(unreadable.report().header);
}

TEST(RecordedReport, FirstAndLastKeepsTheKeyRangeOfEachPage) {
    const Recorded all = record_on(example_names_index());
    const Recorded ends = record_on(example_names_index(), ReportRecorder::Entries::first_and_last);
    ASSERT_EQ(all.report.pages.size(), ends.report.pages.size());
    for (std::size_t i = 0; i < all.report.pages.size(); ++i) {
        const auto& full = all.report.pages[i].entries;
        const auto& kept = ends.report.pages[i].entries;
        EXPECT_EQ(ends.report.pages[i].entries_listed, full.size());
        ASSERT_EQ(kept.size(), std::min<std::size_t>(full.size(), 2));
        if (full.empty()) continue;
        EXPECT_EQ(kept.front().key, full.front().key);
        EXPECT_EQ(kept.back().key, full.back().key);
        EXPECT_EQ(kept.back().record_number, full.back().record_number);
    }
}

TEST(ReportTee, GivesTheTextReportItsBytesAndTheRecorderItsData) {
    for (const NamedIndex& index : index_gallery()) {
        MemoryFileSystem files(index.bytes);
        StringSink sink;
        TextReport text(sink, Delivery::in_blocks);
        ReportRecorder recorder;
        ReportTee tee(text, recorder);
        const std::string_view args[] = {"test.ndx"};
        const int status = run(args, files, tee);
        text.deliver();
        const RunResult alone = run_on(index.bytes);
        EXPECT_EQ(status, alone.status) << index.name;
        EXPECT_EQ(sink.text, alone.output) << index.name;
        EXPECT_EQ(text.bytes_printed(), alone.output.size()) << index.name;
        EXPECT_EQ(shapes(recorder.report()), shapes(record_on(index.bytes).report)) << index.name;
    }
}

}  // namespace
}  // namespace keyrake::testing
