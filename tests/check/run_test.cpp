// The command line and the exit status: 0 no damage, 1 damage, 2 could not
// check, with the reason on standard error.
#include <gtest/gtest.h>

#include "support/check_fixtures.hpp"
#include "support/memory_files.hpp"
#include "support/memory_tables.hpp"

namespace keyrake::testing {
namespace {

const std::string USAGE = "keyrake-check: usage: keyrake-check [--json] INDEX [TABLE] (--help for more)\n";

Bytes sound() { return check_fixtures()[0].index; }

TEST(CheckRun, WrongArgumentsAreUsageWithStatus2) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"--json"}, {"a", "b", "c"}, {"--jsn", "a"}, {"-", "a", "b", "c"},
                                               {"a", "--tag"}, {"--tag=", "a"}}) {
        const CheckResult r = check_with(args, sound(), std::nullopt);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, USAGE);
    }
}

TEST(CheckRun, ATagOfAFileOfOneIndexIsRefused) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--tag", "NAME", "test.ndx"}, {"test.ndx", "--tag=NAME"}}) {
        const CheckResult r = check_with(args, sound(), std::nullopt);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "keyrake-check: test.ndx: a dBASE III .ndx index holds one index and no tags\n");
    }
}

TEST(CheckRun, HelpAndVersion) {
    const CheckResult help = check_with({"--help"}, std::nullopt, std::nullopt);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: keyrake-check [--json] INDEX [TABLE]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const CheckResult version = check_with({"--version"}, std::nullopt, std::nullopt);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "keyrake-check " KEYRAKE_VERSION "\n");
}

TEST(CheckRun, OptionsAnywhereAndPathsAfterDoubleDash) {
    const CheckResult r = check_with({"--", "--json"}, sound(), std::nullopt);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("--json, the index alone: no damage found\n", 0), 0u) << r.out;
    EXPECT_EQ(check_with({"x.ndx", "--json"}, sound(), std::nullopt).out.rfind("{\"summary\": ", 0), 0u);
}

TEST(CheckRun, StatusFollowsTheFindings) {
    EXPECT_EQ(check_on(sound(), std::nullopt, false).status, 0);
    for (const CheckFixture& f : check_fixtures()) {
        if (f.name == "free page") {
            EXPECT_EQ(check_on(f.index, std::nullopt, false).status, 0);  // notes only
        }
        if (f.name == "loops") {
            EXPECT_EQ(check_on(f.index, std::nullopt, false).status, 1);
        }
    }
}

TEST(CheckRun, AnIndexThatCannotBeReadIsStatus2) {
    const CheckResult missing = check_with({"test.ndx"}, std::nullopt, std::nullopt);
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "keyrake-check: test.ndx: cannot read the index's header page\n");
    Bytes short_index = sound();
    short_index.resize(511);
    const CheckResult cut = check_on(short_index, std::nullopt, true);
    EXPECT_EQ(cut.status, 2);
    EXPECT_EQ(cut.out, "");
    EXPECT_EQ(cut.err, missing.err);
}

TEST(CheckRun, ATableThatCannotBeOpenedIsStatus2) {
    const CheckResult r = check_with({"test.ndx", "test.dbf"}, sound(), std::nullopt);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "keyrake-check: test.dbf: cannot open the table\n");
}

TEST(CheckRun, OutputThatCannotBeWrittenIsStatus2) {
    MemoryFileSystem indexes(check_fixtures()[0].index);
    MemoryTableSystem tables;
    StringSink out(0), err;
    const std::string_view args[] = {"test.ndx"};
    EXPECT_EQ(check::run_check(args, indexes, tables, out, err), 2);
    EXPECT_EQ(err.text, "");  // the caller says why, from the system's error
}

// A sink that fails one write and takes every later one, as a disk that
// was full for a moment does: nothing is written after the failed write,
// and the check could not be told.
TEST(CheckRun, AfterAFailedWriteNothingMoreIsWrittenThoughTheSinkWouldTakeIt) {
    const Bytes index = records_zero();
    const std::string_view args[] = {"--json", "test.ndx"};
    MemoryTableSystem tables;
    MemoryFileSystem all_indexes(index);
    StringSink whole, whole_err;
    EXPECT_EQ(check::run_check(args, all_indexes, tables, whole, whole_err), 1);
    ASSERT_GE(whole.attempts, 3u);
    for (const std::size_t failing : {std::size_t{0}, std::size_t{1}, whole.attempts - 1}) {
        MemoryFileSystem indexes(index);
        StringSink out(failing, 1), err;
        EXPECT_EQ(check::run_check(args, indexes, tables, out, err), 2) << "write " << failing;
        EXPECT_EQ(out.attempts, failing + 1) << "write " << failing;
        const auto before = whole.write_sizes.begin() + static_cast<std::ptrdiff_t>(failing);
        EXPECT_EQ(out.write_sizes, std::vector<std::size_t>(whole.write_sizes.begin(), before))
            << "write " << failing;
        EXPECT_TRUE(whole.text.starts_with(out.text)) << "write " << failing;
        EXPECT_EQ(err.text, "") << "write " << failing;
    }
}

}  // namespace
}  // namespace keyrake::testing
