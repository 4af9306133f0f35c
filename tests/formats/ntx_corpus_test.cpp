// keyrake on the real .ntx files of the xBase corpus (../shared/corpus-xbase,
// read in place; skipped where it is not at hand): every one is a sound
// tree, so every report runs to its credit line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/corpus_files.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

const std::string CORPUS = KEYRAKE_CORPUS_XBASE_DIR;

TEST(NtxCorpus, EveryRealNtxIsToldWholeWithItsItemsInKeyOrder) {
    std::error_code error;
    if (!std::filesystem::is_directory(CORPUS, error)) GTEST_SKIP() << "no corpus at " << CORPUS;
    std::size_t files_read = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CORPUS, error)) {
        if (!entry.is_regular_file() || !has_extension(entry.path(), {".ntx"})) continue;
        const Bytes bytes = read_bytes(entry.path());
        const std::string path = entry.path().string();
        const std::string_view args[] = {path};
        const RunResult r = run_with(bytes, args);
        EXPECT_EQ(r.status, 0) << path << "\n" << r.output.substr(r.output.size() - std::min<std::size_t>(r.output.size(), 300));
        EXPECT_TRUE(r.output.ends_with(CREDIT)) << path;
        // Each page of the file but the header is a tree page, but for a free one.
        std::size_t pages = 0;
        for (std::size_t at = 0; (at = r.output.find("PAGE AT OFFSET ", at)) != std::string::npos; ++at) ++pages;
        EXPECT_GE(pages + 2, bytes.size() / 1024) << path;
        EXPECT_LE(pages + 1, bytes.size() / 1024) << path;
        ++files_read;
    }
    EXPECT_GT(files_read, 0u);
}

}  // namespace
}  // namespace keyrake::testing
