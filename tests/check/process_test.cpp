// The built keyrake-check as a process: the files through the system, the
// exit status, and trouble on standard error.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/file_bytes.hpp"

namespace keyrake::testing {
namespace {

struct Ran {
    int status;
    std::string out, err;
};

// Runs keyrake-check from the project's root with these shell arguments.
Ran run_check_process(const std::string& args, const std::string& out = "") {
    // CTest runs each test as a process of its own, side by side: each
    // keeps its captured output apart.
    const std::string dir = ::testing::TempDir() + "keyrake-check-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string out_path = dir + "/check.out", err_path = dir + "/check.err";
    const std::string command = "cd '" KEYRAKE_SOURCE_DIR "' && '" KEYRAKE_CHECK_BINARY "' " + args + " > " +
                                (out.empty() ? "'" + out_path + "'" : out) + " 2> '" + err_path + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out.empty() ? read_file(out_path) : "", read_file(err_path)};
}

TEST(CheckProcess, TheExamplePairThroughTheFileSystem) {
    const Ran r = run_check_process("examples/STAFF.NDX examples/STAFF.DBF");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, read_file(std::string(KEYRAKE_SOURCE_DIR) + "/examples/STAFF.TXT"));
    EXPECT_EQ(r.err, "");
}

TEST(CheckProcess, FilesThatCannotBeCheckedAreStatus2) {
    Ran r = run_check_process("examples/STAFF.NDX /no/such.dbf");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "keyrake-check: /no/such.dbf: cannot open the table: No such file or directory\n");
    r = run_check_process("examples/STAFF.NDX examples");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("keyrake-check: examples: ", 0), 0u) << r.err;
    r = run_check_process("examples");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "keyrake-check: examples: cannot read the index's header page\n");
}

TEST(CheckProcess, OutputThatCannotBeWrittenIsStatus2AndSaysWhy) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const Ran r = run_check_process("examples/STAFF.NDX examples/STAFF.DBF", "/dev/full");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "keyrake-check: cannot write standard output: No space left on device\n");
}

}  // namespace
}  // namespace keyrake::testing
