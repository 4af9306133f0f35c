// Text that grows on its way out (each line feed becomes CR LF) at its
// largest, through the built tool: the whole report to a file, byte for
// byte; and the same runs to a full disk, to a pipe whose reader has gone
// (SIGPIPE ignored) and to a file whose first write fails, where the run
// ends with status 1 and the one line that says why.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/child_process.hpp"
#include "support/damaged_indexes.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The report of a run that ended where the walk stopped or completed, from
// the run's record rather than from the printer under test.
std::string expected_report(const Bytes& index) {
    const Recorded r = record_on(index);
    const RecordedHeader& h = *r.report.header;
    std::string text = "start key page " + hex(h.root_page) + "\nTotal pages in file " +
                       hex(h.total_pages) + "\nIndex key len " + hex(h.key_length) +
                       "\nMax keys page " + hex(h.max_keys) + "\nsize key rec " +
                       hex(h.key_record_size) + "\nkey name: '" + h.key_expression +
                       "'\nndx key type " + hex(h.key_type) + "\nUnique " +
                       std::to_string(h.unique_flag) + "\n";
    for (const RecordedPage& page : r.report.pages) {
        std::string entries;
        for (const RecordedEntry& e : page.entries) entries += entry_text(e.left_page, e.record_number, as_text(e.key));
        text += page_text(page.page_number, page.key_count, entries, *page.right_page);
    }
    EXPECT_TRUE(r.report.complete);
    return crlf(text) + CREDIT;
}

struct GrowingCase {
    const char* name;
    Bytes index;       // laid in the scratch directory; none: `path` names nothing
    std::string path;  // the argument when there is no index
    friend void PrintTo(const GrowingCase& c, std::ostream* os) { *os << c.name; }
};

const GrowingCase CASES[] = {
    {"OneEntryOfLineFeeds123Times", repeated_line_feed_entry(), ""},
    {"APathOf6000LineFeeds", {}, std::string(6000, '\n')},
    {"ATreeOf1500KeysOfLineFeeds", line_feed_tree(), ""},
    {"AKeyExpressionOf488LineFeeds",
     IndexBuilder({.key_expression = std::string(488, '\n')}).page(1, {}).bytes(), ""},
};

std::string argument(const GrowingCase& c) {
    return c.index.empty() ? c.path : scratch_index(c.index, std::string(c.name) + ".ndx");
}

// What the run of case `c` prints.
std::string whole_output(const GrowingCase& c) {
    return c.index.empty() ? crlf("Error reading " + c.path + "\n") + CREDIT : expected_report(c.index);
}

class GrowingText : public ::testing::TestWithParam<GrowingCase> {};

TEST_P(GrowingText, ToAFileIsTheWholeReport) {
    const GrowingCase& c = GetParam();
    const ChildResult r = run_tool_process({.args = {argument(c)}});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.index.empty() ? 1 : 0);
    EXPECT_TRUE(r.out == whole_output(c));
}

// A file that takes at most 100 bytes a write, and whose every third
// write is interrupted before it takes any: each block is finished where
// the write before left it, and the report arrives whole.
TEST_P(GrowingText, WritesCutShortOrInterruptedStillGiveTheWholeReport) {
    if (!call_shim_available()) GTEST_SKIP() << "no call shim in this build";
    const GrowingCase& c = GetParam();
    const ChildResult r = run_tool_process(
        {.args = {argument(c)}, .env = {"KEYRAKE_SHIM_SHORT_WRITES=100"}, .preload_shim = true});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.index.empty() ? 1 : 0);
    EXPECT_TRUE(r.out == whole_output(c)) << r.out.size() << " bytes of " << whole_output(c).size();
}

INSTANTIATE_TEST_SUITE_P(Cases, GrowingText, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- to an output that fails ------------------------------------------------

enum class Failure {
    full_disk,          // /dev/full
    closed_pipe,        // a pipe whose read end is closed
    first_write_fails,  // a file whose first write fails and every later one would not
};

struct FailingOutput {
    const char* name;
    Failure failure;
    const char* why;
    friend void PrintTo(const FailingOutput& o, std::ostream* os) { *os << o.name; }
};

const FailingOutput FAILING[] = {
    {"ToAFullDisk", Failure::full_disk, "No space left on device"},
    {"ToAClosedPipe", Failure::closed_pipe, "Broken pipe"},
    {"ToAFileWhoseFirstWriteFails", Failure::first_write_fails, "Input/output error"},
};

class GrowingTextToAFailingOutput
    : public ::testing::TestWithParam<std::tuple<GrowingCase, FailingOutput>> {};

TEST_P(GrowingTextToAFailingOutput, EndsWithStatusOneAndOneLine) {
    const auto& [c, output] = GetParam();
    ChildSetup setup{.args = {argument(c)}, .ignore_sigpipe = true};
    if (output.failure == Failure::closed_pipe) {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]);
        setup.stdout_fd = ends[1];
    } else if (output.failure == Failure::full_disk) {
        setup.stdout_fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (setup.stdout_fd < 0) GTEST_SKIP() << "no /dev/full";
    } else {
        if (!call_shim_available()) GTEST_SKIP() << "no call shim in this build";
        ASSERT_GT(whole_output(c).size(), 512u);  // more than the one write that fails
        setup.env = {"KEYRAKE_SHIM_FAIL_WRITE=1"};
        setup.preload_shim = true;
    }
    const ChildResult r = run_tool_process(setup);
    if (setup.stdout_fd >= 0) ::close(setup.stdout_fd);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("keyrake: cannot write standard output: ") + output.why + "\n");
    EXPECT_TRUE(r.out.empty()) << r.out.size() << " bytes written after the failed write";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrowingTextToAFailingOutput,
    ::testing::Combine(::testing::ValuesIn(CASES), ::testing::ValuesIn(FAILING)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace keyrake::testing
