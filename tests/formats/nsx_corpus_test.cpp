// keyrake on the real .nsx files of the xBase corpus (../shared/corpus-xbase,
// read in place; skipped where it is not at hand): every one is sound, so
// every tag is told whole and the report runs to its credit line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/corpus_files.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

const std::string CORPUS = KEYRAKE_CORPUS_XBASE_DIR;

TEST(NsxCorpus, EveryRealNsxIsToldWhole) {
    std::error_code error;
    if (!std::filesystem::is_directory(CORPUS, error)) GTEST_SKIP() << "no corpus at " << CORPUS;
    std::size_t files_read = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CORPUS, error)) {
        if (!entry.is_regular_file() || !has_extension(entry.path(), {".nsx"})) continue;
        const Bytes bytes = read_bytes(entry.path());
        const std::string path = entry.path().string();
        const std::string_view args[] = {path};
        const RunResult r = run_with(bytes, args);
        EXPECT_EQ(r.status, 0) << path;
        EXPECT_TRUE(r.output.ends_with(CREDIT)) << path;
        EXPECT_EQ(occurrences(r.output, "Error"), 0u) << path;
        // Every page but the root header and the tag headers is a tree page.
        const std::size_t tags = occurrences(r.output, "HEADER AT OFFSET ");
        EXPECT_EQ(occurrences(r.output, "PAGE AT OFFSET ") + tags + 1, bytes.size() / 1024) << path;
        ++files_read;
    }
    if (files_read == 0) GTEST_SKIP() << "no .nsx in " << CORPUS;
}

// The key forms of CM.NSX as SOURCES.md counts them, tag by tag.
TEST(NsxCorpus, CmCodesItsKeysAsCounted) {
    const std::filesystem::path path = std::filesystem::path(CORPUS) / "vcatafesta_sci" / "CM.NSX";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) GTEST_SKIP() << "no " << path;
    const Bytes bytes = read_bytes(path);
    const std::string p = path.string();
    const std::string_view args[] = {"--tag", "CM4", p};
    const RunResult r = run_with(bytes, args);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(occurrences(r.output, "coding raw\r\n"), 227u);
    EXPECT_EQ(occurrences(r.output, "coding rle\r\n"), 1u);
    EXPECT_EQ(occurrences(r.output, "coding duplicate\r\n"), 1u);
    EXPECT_EQ(occurrences(r.output, "    dbf rec num "), 230u);
}

}  // namespace
}  // namespace keyrake::testing
