// The built keyrake-reindex as a process on real files: the new index
// appears whole under its name or not at all, nothing else is left in its
// directory, an existing file is kept unless --force names it, and the
// table is never written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/file_bytes.hpp"
#include "support/memory_tables.hpp"
#include "support/scratch_dir.hpp"
#include "support/table_builder.hpp"

namespace keyrake::testing {
namespace {

struct Ran {
    int status;
    std::string out, err;
};

class ReindexProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_path(std::string("reindex-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ + "/data");
        TableBuilder table({{"CODE", 'C', 6}});
        for (int i = 0; i < 3000; ++i) table.record({std::to_string((i * 37) % 1000)});
        table_ = table.bytes();
        write_file(dir_ + "/data/T.DBF", table_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    Ran run(const std::string& args) {
        const std::string out = dir_ + "/out", err = dir_ + "/err";
        const std::string command = "cd '" + dir_ + "/data' && '" KEYRAKE_REINDEX_BINARY "' " + args + " > '" + out +
                                    "' 2> '" + err + "'";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/data")) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    std::string dir_;
    Bytes table_;
};

TEST_F(ReindexProcess, WritesASoundIndexAndNothingElse) {
    const Ran r = run("T.DBF T.NDX --expr CODE");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "T.NDX: 3,000 records read, 3,000 keys written, 103 pages, key CODE (character, 6 bytes)\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(names(), (std::vector<std::string>{"T.DBF", "T.NDX"}));
    const std::string index = read_file(dir_ + "/data/T.NDX");
    CheckResult check = check_on(Bytes(index.begin(), index.end()), table_, false);
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(read_file(dir_ + "/data/T.DBF"), std::string(table_.begin(), table_.end()));
    // As readable as any new file: not the owner-only mode of a temporary one.
    struct stat info;
    ASSERT_EQ(::stat((dir_ + "/data/T.NDX").c_str(), &info), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(ReindexProcess, KeepsAnExistingFileUnlessForced) {
    write_file(dir_ + "/data/T.NDX", {'o', 'l', 'd'});
    Ran r = run("T.DBF T.NDX --expr CODE");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "keyrake-reindex: T.NDX exists; --force replaces it\n");
    EXPECT_EQ(read_file(dir_ + "/data/T.NDX"), "old");
    r = run("--force T.DBF T.NDX --expr CODE");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir_ + "/data/T.NDX").size(), 103u * 512);
    EXPECT_EQ(names(), (std::vector<std::string>{"T.DBF", "T.NDX"}));
    r = run("--force T.DBF ./T.DBF --expr CODE");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "keyrake-reindex: ./T.DBF is the table; the table is never written\n");
    EXPECT_EQ(read_file(dir_ + "/data/T.DBF"), std::string(table_.begin(), table_.end()));
}

TEST_F(ReindexProcess, AFailedRunLeavesNoFileBehind) {
    // The directory cannot take the new file.
    Ran r = run("T.DBF no/such/dir/T.NDX --expr CODE");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "keyrake-reindex: cannot make the new index beside no/such/dir/T.NDX: No such file or directory\n");
    // The expression cannot be evaluated: refused before any file is made.
    r = run("T.DBF T.NDX --expr 'NOPE+1'");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("keyrake-reindex: cannot index on NOPE+1: ", 0), 0u) << r.err;
    EXPECT_EQ(names(), (std::vector<std::string>{"T.DBF"}));
}

}  // namespace
}  // namespace keyrake::testing
