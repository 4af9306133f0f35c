// How the report reaches its sink: 512-byte blocks for a file or pipe, each
// call's text at once for a terminal, and everything at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "report_output/report_printer.hpp"
#include "report_output/text_report.hpp"
#include "support/damaged_indexes.hpp"
#include "support/event_log.hpp"
#include "support/examples.hpp"
#include "support/memory_files.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Delivery, AFileGetsWholeBlocksAsTheyFillAndTheRestAtTheEnd) {
    StringSink sink;
    ReportPrinter report(sink, Delivery::in_blocks);
    const std::string line(99, 'x');  // 99 + CR LF = 101 bytes a call
    for (int i = 0; i < 10; ++i) {
        report.print<"%s\n">(bytes(line));
        // No complete block is held back past the call that completed it.
        EXPECT_EQ(sink.text.size(), static_cast<std::size_t>((i + 1) * 101 / 512 * 512));
    }
    report.deliver();
    EXPECT_EQ(sink.write_sizes, (std::vector<std::size_t>{512, 498}));
    EXPECT_EQ(sink.text.size(), 1010u);
}

TEST(Delivery, ACallLongerThanABlockWritesEachBlockItCompletes) {
    StringSink sink;
    ReportPrinter report(sink, Delivery::in_blocks);
    const std::string expression(488, '\n');  // 990 bytes in all once expanded
    report.print<"key name: '%s'\n">(bytes(expression));
    EXPECT_EQ(sink.write_sizes, (std::vector<std::size_t>{512}));
    report.deliver();
    EXPECT_EQ(sink.write_sizes, (std::vector<std::size_t>{512, 478}));
    EXPECT_EQ(sink.text, "key name: '" + crlf(expression) + "'\r\n");
}

TEST(Delivery, ATerminalGetsEachCallsTextBeforeTheCallReturns) {
    StringSink sink;
    ReportPrinter report(sink, Delivery::each_call);
    report.print<"PAGE NUM %lx\n">(std::uint32_t{1});
    EXPECT_EQ(sink.text, "PAGE NUM 1\r\n");
    report.print<"\n\n">();
    EXPECT_EQ(sink.write_sizes, (std::vector<std::size_t>{12, 4}));
    report.deliver();
    EXPECT_EQ(sink.write_sizes.size(), 2u);
}

TEST(Delivery, BytesPrintedCountTextNotYetWrittenAndTextDropped) {
    StringSink sink(1);
    ReportPrinter report(sink, Delivery::in_blocks);
    const std::string line(99, 'x');  // 101 bytes a call
    const auto print_lines = [&](int n) {
        for (int i = 0; i < n; ++i) report.print<"%s\n">(bytes(line));
    };
    print_lines(1);
    EXPECT_EQ(report.bytes_printed(), 101u);
    EXPECT_TRUE(sink.text.empty());
    print_lines(5);
    EXPECT_EQ(report.bytes_printed(), 606u);
    EXPECT_EQ(sink.text.size(), 512u);
    print_lines(5);  // the second block's write fails
    EXPECT_TRUE(report.failed());
    EXPECT_EQ(report.bytes_printed(), 1111u);
}

TEST(Delivery, AFailedWriteDropsTheRestAndIsRemembered) {
    StringSink sink(1);
    ReportPrinter report(sink, Delivery::in_blocks);
    const std::string line(510, 'y');
    report.print<"%s\n">(bytes(line));
    EXPECT_FALSE(report.failed());
    report.print<"%s\n">(bytes(line));
    EXPECT_TRUE(report.failed());
    report.deliver();
    EXPECT_EQ(sink.text.size(), 512u);
}

TEST(Delivery, AfterAFailedWriteNothingPilesUpWhateverTheTextGrowsBy) {
    // Each entry's text doubles on its way out: more than a block per
    // print once the sink has failed, for the reservations to hold.
    const Bytes index = repeated_line_feed_entry();
    const std::string full = run_on(index).output;
    ASSERT_GT(full.size(), 8000u);
    for (const Delivery delivery : {Delivery::in_blocks, Delivery::each_call}) {
        for (const std::size_t writes : {0u, 1u, 2u, 7u}) {
            MemoryFileSystem files(index);
            StringSink sink(writes);
            const std::string_view args[] = {"x.ndx"};
            EXPECT_EQ(run(args, files, sink, delivery), 1) << writes;
            EXPECT_EQ(sink.write_sizes.size(), writes);
            EXPECT_TRUE(full.starts_with(sink.text)) << writes;
        }
    }
}

// A sink that fails one write and takes every later one, as a disk that
// was full for a moment does: the report still ends at the failed write,
// with nothing written after it, and the run does not end as a success.
TEST(Delivery, AfterAFailedWriteNothingMoreIsWrittenThoughTheSinkWouldTakeIt) {
    struct Case {
        const char* name;
        Bytes index;
        std::string path = "x.ndx";
    };
    const Case cases[] = {
        {"a three-level tree", example_orders_index()},
        {"one entry of line feeds 123 times", repeated_line_feed_entry()},
        {"a path of 6000 line feeds", {}, std::string(6000, '\n')},
    };
    for (const Case& c : cases) {
        for (const Delivery delivery : {Delivery::in_blocks, Delivery::each_call}) {
            const std::string_view args[] = {c.path};
            const auto files = [&] {
                return c.index.empty() ? MemoryFileSystem() : MemoryFileSystem(c.index);
            };
            MemoryFileSystem all_files = files();
            StringSink whole;
            EXPECT_EQ(run(args, all_files, whole, delivery), c.index.empty() ? 1 : 0) << c.name;
            ASSERT_GE(whole.attempts, 2u) << c.name;
            for (const std::size_t failing : {0u, 1u, 2u, 7u}) {
                if (failing >= whole.attempts) continue;
                const std::string what = std::string(c.name) +
                                         (delivery == Delivery::in_blocks ? ", in blocks" : ", each call") +
                                         ": write " + std::to_string(failing) + " fails";
                MemoryFileSystem these_files = files();
                StringSink sink(failing, 1);
                EXPECT_EQ(run(args, these_files, sink, delivery), 1) << what;
                EXPECT_EQ(sink.attempts, failing + 1) << what;
                const auto before = whole.write_sizes.begin() + static_cast<std::ptrdiff_t>(failing);
                EXPECT_EQ(sink.write_sizes, std::vector<std::size_t>(whole.write_sizes.begin(), before))
                    << what;
                EXPECT_TRUE(whole.text.starts_with(sink.text)) << what;
            }
        }
    }
}

// A report or printer with bytes just past its staging buffer (the buffer
// ends it) that no print may touch.
template <typename Report>
struct Guarded {
    Guarded(OutputSink& sink, Delivery delivery) : report(sink, delivery) { guard.fill('#'); }
    Report report;
    std::array<char, 256> guard;
    bool intact() const {
        return std::all_of(guard.begin(), guard.end(), [](char c) { return c == '#'; });
    }
};

TEST(Delivery, NoPrintWritesPastTheStagingBufferWhateverTheTextGrowsBy) {
    struct Case {
        const char* name;
        Bytes index;
        std::string path = "x.ndx";
    };
    const Case cases[] = {
        {"a tree of keys of line feeds", line_feed_tree()},
        {"one entry of line feeds 123 times", repeated_line_feed_entry()},
        {"an expression of 488 line feeds",
         IndexBuilder({.key_expression = std::string(488, '\n')}).page(1, {}).bytes()},
        {"a path of 6000 line feeds", {}, std::string(6000, '\n')},
        // The line feeds start where a piece of plain text has filled the
        // buffer part way.
        {"a path of 2000 letters and 4000 line feeds", {}, std::string(2000, 'x') + std::string(4000, '\n')},
    };
    for (const Case& c : cases) {
        for (const Delivery delivery : {Delivery::in_blocks, Delivery::each_call}) {
            for (const std::size_t writes : {SIZE_MAX, std::size_t{3}}) {
                MemoryFileSystem files = c.index.empty() ? MemoryFileSystem() : MemoryFileSystem(c.index);
                StringSink sink(writes);
                Guarded<TextReport> guarded(sink, delivery);
                const std::string_view args[] = {c.path};
                run(args, files, guarded.report);
                guarded.report.deliver();
                EXPECT_TRUE(guarded.intact()) << c.name << ", " << writes << " writes";
            }
        }
    }
}

TEST(Delivery, EachConversionsWorstCaseFitsItsReservationAtEveryPoint) {
    // A lead of every length up to a block, then the widest text of each
    // conversion over and over: some call meets the end of the buffer at
    // each of its bytes.
    const Bytes feeds(10, '\n');
    const std::string lead(511, 'x');
    for (std::size_t length = 0; length < 512; ++length) {
        StringSink sink;
        Guarded<ReportPrinter> guarded(sink, Delivery::in_blocks);
        ReportPrinter& report = guarded.report;
        report.print<"%s">(bytes(std::string_view(lead).substr(0, length)));
        for (int i = 0; i < 100; ++i) {  // past the buffer's end once
            report.print<"%lx">(std::uint32_t{0xffffffff});
            report.print<"%x">(std::uint16_t{0xffff});
            report.print<"%d">(std::int16_t{-32768});
            report.print<"%.10s">(std::span<const std::uint8_t>(feeds));
            report.print<"%e">(Binary64{0x8010000000000000u});  // -2.225074e-308
        }
        ASSERT_TRUE(guarded.intact()) << "a lead of " << length;
        report.deliver();
        ASSERT_EQ(sink.text.size(), length + 100 * (8 + 4 + 6 + 20 + 14)) << "a lead of " << length;
    }
}

// A run of values printed with one reservation for as many as fit gives
// the bytes and writes of the values printed one by one, from a lead of
// every length up to a block, past the reservation's end and the buffer's.
TEST(Delivery, ValuesPrintedTogetherGiveTheBytesAndWritesOfEachPrintedAlone) {
    const std::string lead(511, 'x');
    const auto value = [](std::size_t i) { return static_cast<std::uint16_t>(i * 0x9e37 + (i >> 3)); };
    for (std::size_t length = 0; length < 512; length += 7) {
        StringSink together_sink, alone_sink;
        {
            Guarded<ReportPrinter> guarded(together_sink, Delivery::in_blocks);
            guarded.report.print<"%s">(bytes(std::string_view(lead).substr(0, length)));
            guarded.report.print_each_in_blocks<" %x">(1000, value);
            ASSERT_TRUE(guarded.intact()) << "a lead of " << length;
            guarded.report.deliver();
        }
        ReportPrinter alone(alone_sink, Delivery::in_blocks);
        alone.print<"%s">(bytes(std::string_view(lead).substr(0, length)));
        for (std::size_t i = 0; i < 1000; ++i) alone.print_in_blocks<" %x">(value(i));
        alone.deliver();
        ASSERT_EQ(together_sink.text, alone_sink.text) << "a lead of " << length;
        ASSERT_EQ(together_sink.write_sizes, alone_sink.write_sizes) << "a lead of " << length;
    }
}

// The same run delivered both ways gives the same bytes.
TEST(Delivery, BothWaysDeliverTheSameBytes) {
    IndexBuilder b({.key_type = 0, .key_record_size = 20});
    PageFields leaf;
    for (std::uint32_t i = 0; i < 25; ++i) leaf.entries.push_back({0, i + 1, text_key("KEY" + std::to_string(i), 10)});
    b.page(1, leaf);
    EXPECT_EQ(run_on(b.bytes(), Delivery::in_blocks).output, run_on(b.bytes(), Delivery::each_call).output);
}

TEST(Delivery, AReportThatCannotBeWrittenEndsTheRunWithStatusOne) {
    IndexBuilder b({.key_type = 0, .key_record_size = 20});
    PageFields leaf;
    for (std::uint32_t i = 0; i < 25; ++i) leaf.entries.push_back({0, i + 1, text_key("K", 10)});
    b.page(1, leaf);
    MemoryFileSystem files(b.bytes());
    StringSink sink(0);
    const std::string_view args[] = {"x.ndx"};
    EXPECT_EQ(run(args, files, sink, Delivery::in_blocks), 1);
    EXPECT_TRUE(sink.text.empty());
}

TEST(Delivery, AFailedWriteStopsTheWalkAtThatPage) {
    // A wide tree: the walk must not go on reading pages no one will see.
    IndexBuilder b({.total_pages = 60, .key_type = 0, .key_record_size = 20});
    PageFields root;
    for (std::uint32_t i = 0; i < 24; ++i) root.entries.push_back({i + 2, 0, text_key("K", 10)});
    root.right_page = 26;
    b.page(1, root);
    for (std::uint32_t p = 2; p <= 26; ++p) b.page(p, {.entries = {{0, p, text_key("K", 10)}}});
    MemoryFileSystem files(b.bytes());
    StringSink sink(1);
    const std::string_view args[] = {"x.ndx"};
    EXPECT_EQ(run(args, files, sink, Delivery::in_blocks), 1);
    EXPECT_LT(files.reads.size(), 5u);
}

// ---- when each write happens, against the page reads around it ----------

// Root page 1 with no keys over leaf page 2 with one, numeric keys.
Bytes root_over_leaf(const std::string& expression) {
    return IndexBuilder({.total_pages = 3, .key_expression = expression})
        .page(1, {.right_page = 2})
        .page(2, {.entries = {{0, 9, number_key(1)}}})
        .bytes();
}

// The text of each print call of the run on root_over_leaf, in order.
std::vector<std::string> header_calls(const std::string& expression) {
    return {"start key page 1\r\n", "Total pages in file 3\r\n", "Index key len 8\r\n",
            "Max keys page 1f\r\n", "size key rec 10\r\n",
            "key name: '" + crlf(expression) + "'\r\n", "ndx key type 1\r\n", "Unique 0\r\n"};
}
const std::vector<std::string> ROOT_CALLS = {
    "********************************************\r\n", "PAGE NUM 1\r\n",
    "NUM KEY RECS THIS PAGE 0\r\n\r\n", "\r\n    RIGHT PAGE 2\r\n", "\r\n\r\n"};
const std::vector<std::string> LEAF_CALLS = {
    "********************************************\r\n", "PAGE NUM 2\r\n",
    "NUM KEY RECS THIS PAGE 1\r\n\r\n", "    LEFT PAGE 0\r\n", "    dbf rec num 9\r\n",
    "    key: 1.000000e+000\r\n\r\n", "\r\n    RIGHT PAGE 0\r\n", "\r\n\r\n"};

std::string joined(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls) text += call;
    return text;
}

std::vector<std::string> logged_run(const Bytes& index, Delivery delivery, int& status) {
    EventLog log;
    LoggedFileSystem files(index, log);
    LoggedSink sink(log);
    const std::string_view args[] = {"x.ndx"};
    status = run(args, files, sink, delivery);
    return log.events;
}

TEST(WriteMoment, ABlockFullAtTheEndOfAPageIsWrittenBeforeItsChildIsRead) {
    // The expression's length makes the header and the root page exactly
    // one block.
    const std::size_t rest = joined(header_calls("")).size() + joined(ROOT_CALLS).size();
    const std::string expression(512 - rest, 'X');
    const std::string first = joined(header_calls(expression)) + joined(ROOT_CALLS);
    ASSERT_EQ(first.size(), 512u);
    int status = -1;
    EXPECT_EQ(logged_run(root_over_leaf(expression), Delivery::in_blocks, status),
              (std::vector<std::string>{"read 0", "read 200", "write " + first, "read 400",
                                        "write " + joined(LEAF_CALLS) + CREDIT}));
    EXPECT_EQ(status, 0);
}

TEST(WriteMoment, ABlockFullAtTheEndOfTheHeaderIsWrittenBeforeTheRootIsRead) {
    const std::string expression(512 - joined(header_calls("")).size(), 'X');
    const std::string header = joined(header_calls(expression));
    ASSERT_EQ(header.size(), 512u);
    int status = -1;
    EXPECT_EQ(logged_run(root_over_leaf(expression), Delivery::in_blocks, status),
              (std::vector<std::string>{
                  "read 0", "write " + header, "read 200", "read 400",
                  "write " + joined(ROOT_CALLS) + joined(LEAF_CALLS) + CREDIT}));
    EXPECT_EQ(status, 0);
}

TEST(WriteMoment, ATerminalGetsEachCallInOneWriteBeforeTheNextRead) {
    // 488 line feeds: the longest key name, 990 bytes in one call.
    const std::string expression(488, '\n');
    std::vector<std::string> expected{"read 0"};
    for (const std::string& call : header_calls(expression)) expected.push_back("write " + call);
    expected.push_back("read 200");
    for (const std::string& call : ROOT_CALLS) expected.push_back("write " + call);
    expected.push_back("read 400");
    for (const std::string& call : LEAF_CALLS) expected.push_back("write " + call);
    expected.push_back("write " + CREDIT);
    ASSERT_EQ(expected[6].size(), 6 + 990u);
    int status = -1;
    EXPECT_EQ(logged_run(root_over_leaf(expression), Delivery::each_call, status), expected);
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace keyrake::testing
