// How the report reaches its sink: 512-byte blocks for a file or pipe, each
// call's text at once for a terminal, and everything at the end.
#include <gtest/gtest.h>

#include <string>

#include "report_output/report_printer.hpp"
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

}  // namespace
}  // namespace keyrake::testing
