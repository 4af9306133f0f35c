// The built tool as a process: exit statuses, standard output to a file, a
// full disk, a directory and an unreadable file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/child_process.hpp"
#include "support/file_bytes.hpp"
#include "support/run_tool.hpp"
#include "support/sorted_index.hpp"

namespace keyrake::testing {
namespace {

namespace fs = std::filesystem;

struct Process {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool through the shell with `redirect` for its standard output,
// and `as` before it (to run it as another user).
Process run_tool(const std::string& args, const std::string& redirect = "",
                 const std::string& as = "") {
    const fs::path dir = scratch_dir();
    const fs::path out = dir / "out", err = dir / "err";
    const std::string command = as + " '" + KEYRAKE_BINARY + "' " + args + " " +
                                (redirect.empty() ? "> '" + out.string() + "'" : redirect) +
                                " 2> '" + err.string() + "'";
    const int raw = std::system(command.c_str());
    Process p{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out.string()), read_file(err.string())};
    fs::remove(out);
    fs::remove(err);
    return p;
}

Bytes small_index() {
    return IndexBuilder({.key_type = 0, .key_record_size = 20})
        .page(1, {.entries = {{0, 1, text_key("ALPHA", 10)}, {0, 2, text_key("BRAVO", 10)}}})
        .bytes();
}

TEST(Process, ACompleteRunEndsWithStatusZero) {
    const std::string index = scratch_index(small_index(), "ok.ndx");
    const Process p = run_tool("'" + index + "'");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, run_on(small_index()).output);
    EXPECT_EQ(p.err, "");
}

TEST(Process, UsageAndReadErrorsEndWithStatusOne) {
    EXPECT_EQ(run_tool("").status, 1);
    EXPECT_EQ(run_tool("a b").status, 1);
    const Process missing = run_tool("/nonexistent/x.ndx");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, crlf("Error reading /nonexistent/x.ndx\n") + CREDIT);
}

TEST(Process, TwoOrThreeArgumentsGiveTheUsageTextAndOpenNoFile) {
    // Sound indexes as the arguments: a run that opened one would dump it.
    const std::string index = scratch_index(small_index(), "usage.ndx");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{index, index}, std::vector<std::string>{index, index, index}}) {
        const ChildResult r = run_tool_process({.args = args});
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.out, crlf("USAGE: keyrake file.ndx\n\n") + CREDIT) << args.size();
        EXPECT_EQ(r.err, "") << args.size();
    }
}

TEST(Process, ADirectoryGivesTheHeaderReadError) {
    const Process p = run_tool("'" + scratch_dir().string() + "'");
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.out, crlf("Error reading " + scratch_dir().string() + "\n") + CREDIT);
}

TEST(Process, AFileWithoutReadPermissionGivesTheHeaderReadError) {
    const std::string index = scratch_index(small_index(), "locked.ndx");
    fs::permissions(index, fs::perms::none);
    // Root reads any file: run the tool as nobody then.
    std::string as;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv > /dev/null") != 0) GTEST_SKIP() << "no setpriv";
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    const Process p = run_tool("'" + index + "'", "", as);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.out, crlf("Error reading " + index + "\n") + CREDIT);
}

TEST(Process, APageReadErrorEndsWithStatusOneAndAllEarlierText) {
    Bytes bytes = small_index();
    bytes[0] = 7;  // root page 7 lies past the end
    const std::string index = scratch_index(bytes, "bad.ndx");
    const Process p = run_tool("'" + index + "'");
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.out, run_on(bytes).output);
    EXPECT_NE(p.out.find("Error reading page number 7\r\n"), std::string::npos);
}

TEST(Process, AFullDiskIsNotReportedAsSuccess) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string index = scratch_index(small_index(), "full.ndx");
    const Process p = run_tool("'" + index + "'", "> /dev/full");
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.err, "keyrake: cannot write standard output: No space left on device\n");
}

TEST(Process, AClosedPipeEndsQuietly) {
    // A report of about 300 KiB, far more than a pipe holds: the tool is
    // still writing when `head` has gone, however the two are scheduled.
    const SortedKeys keys{
        .count = 5000,
        .key = [](std::uint64_t i) { return text_key("KEY" + std::to_string(100000 + i), 10); },
        .record = [](std::uint64_t i) { return static_cast<std::uint32_t>(i + 1); }};
    const Bytes wide = build_sorted_index({.key_length = 10, .key_type = 0, .key_record_size = 20}, keys, 25);
    ASSERT_GT(run_on(wide).output.size(), 4u * 65536);
    const std::string index = scratch_index(wide, "wide.ndx");
    const Process p = run_tool("'" + index + "'", "| head -c 10 > /dev/null");
    EXPECT_EQ(p.err, "");
}

}  // namespace
}  // namespace keyrake::testing
