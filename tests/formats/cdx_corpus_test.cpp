// keyrake on the real .cdx/.dcx files of the xBase corpus (read in place;
// skipped where it is not at hand): every one is a sound tree, so every
// report runs to its credit line, each tag the directory names told.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/corpus_files.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

const std::string CORPUS = KEYRAKE_CORPUS_XBASE_DIR;

TEST(CdxCorpus, EveryRealCdxIsToldWholeEachTagItsDirectoryNames) {
    std::error_code error;
    if (!std::filesystem::is_directory(CORPUS, error)) GTEST_SKIP() << "no corpus at " << CORPUS;
    std::size_t files_read = 0, tags = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CORPUS, error)) {
        if (!entry.is_regular_file() || !has_extension(entry.path(), {".cdx", ".dcx", ".idx"})) continue;
        const Bytes bytes = read_bytes(entry.path());
        const std::string path = entry.path().string();
        const std::string_view args[] = {path};
        const RunResult r = run_with(bytes, args);
        EXPECT_EQ(r.status, 0) << path << "\n" << r.output.substr(r.output.size() - std::min<std::size_t>(r.output.size(), 300));
        EXPECT_TRUE(r.output.ends_with(CREDIT)) << path;
        // Each directory entry is a tag told after it.
        EXPECT_EQ(occurrences(r.output, "    tag header offset "), occurrences(r.output, "HEADER AT OFFSET ")) << path;
        tags += std::max<std::size_t>(occurrences(r.output, "HEADER AT OFFSET "), 1);
        ++files_read;
    }
    EXPECT_GT(files_read, 0u);
    EXPECT_GE(tags, files_read);
}

}  // namespace
}  // namespace keyrake::testing
