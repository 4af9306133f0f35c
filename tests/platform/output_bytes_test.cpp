// The built tool's bytes on this system: with standard output to a file and
// to a pipe, the report of a shipped example is the stored one exactly, CR
// LF and all (a text-mode stdout would make each CR LF a CR CR LF).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#endif

#include "support/file_bytes.hpp"
#include "support/scratch_dir.hpp"

namespace keyrake::testing {
namespace {

namespace fs = std::filesystem;

// The command that dumps `example`; on Windows cmd.exe runs it, so the
// paths go unquoted (they hold no spaces there).
std::string dump_command(const std::string& example) {
    const std::string index = std::string(KEYRAKE_SOURCE_DIR) + "/examples/" + example;
#ifdef _WIN32
    std::string command = std::string(KEYRAKE_BINARY) + " " + index;
    for (char& c : command) if (c == '/') c = '\\';
    return command;
#else
    return "'" + std::string(KEYRAKE_BINARY) + "' '" + index + "'";
#endif
}

std::string stored(const std::string& report) {
    return read_file((fs::path(KEYRAKE_SOURCE_DIR) / "examples" / report).string());
}

class OutputBytes : public ::testing::TestWithParam<const char*> {};

TEST_P(OutputBytes, ToAFileAreTheStoredReport) {
    const std::string name = GetParam();
    const std::string out = scratch_path(name + ".out");
    std::string target = out;
#ifdef _WIN32
    for (char& c : target) if (c == '/') c = '\\';
#endif
    ASSERT_EQ(std::system((dump_command(name + ".NDX") + " > " + target).c_str()), 0);
    EXPECT_EQ(read_file(out), stored(name + ".TXT"));
    fs::remove(out);
}

TEST_P(OutputBytes, ToAPipeAreTheStoredReport) {
    const std::string name = GetParam();
#ifdef _WIN32
    FILE* pipe = popen(dump_command(name + ".NDX").c_str(), "rb");  // binary: no CR LF folding
#else
    FILE* pipe = popen(dump_command(name + ".NDX").c_str(), "r");
#endif
    ASSERT_NE(pipe, nullptr);
    std::string got;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) got.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(got, stored(name + ".TXT"));
}

INSTANTIATE_TEST_SUITE_P(Examples, OutputBytes, ::testing::Values("ORDERS", "NAMES"));

}  // namespace
}  // namespace keyrake::testing
