// The built keyrake-check as a process: the files through the system, the
// exit status, and trouble on standard error.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "support/check_fixtures.hpp"
#include "support/file_bytes.hpp"
#include "support/scratch_dir.hpp"

namespace keyrake::testing {
namespace {

struct Ran {
    int status;
    std::string out, err;
};

// Runs keyrake-check from the project's root with these shell arguments,
// and `env` (NAME=VALUE ...) added to its environment.
Ran run_check_process(const std::string& args, const std::string& out = "", const std::string& env = "") {
    const std::string out_path = scratch_path("check.out"), err_path = scratch_path("check.err");
    const std::string command = "cd '" KEYRAKE_SOURCE_DIR "' && " + env + " '" KEYRAKE_CHECK_BINARY "' " + args +
                                " > " +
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

TEST(CheckProcess, AFileWhoseFirstWriteFailsGetsNoByteAfterItAndStatus2) {
#ifndef KEYRAKE_CALL_SHIM
    GTEST_SKIP() << "no call shim in this build";
#else
    // Findings of several writes; the first fails, the ones after it would not.
    const std::string index = scratch_index(records_zero(), "zero.ndx");
    const Ran r = run_check_process("--json '" + index + "'", "",
                                    "LD_PRELOAD='" KEYRAKE_CALL_SHIM "' KEYRAKE_SHIM_FAIL_WRITE=1");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty()) << r.out.size() << " bytes written after the failed write";
    EXPECT_EQ(r.err, "keyrake-check: cannot write standard output: Input/output error\n");
#endif
}

}  // namespace
}  // namespace keyrake::testing
