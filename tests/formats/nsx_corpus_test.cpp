// keyrake on the real .nsx files of the xBase corpus (../shared/corpus-xbase,
// read in place; skipped where it is not at hand): every one is sound, so
// every tag is told whole and the report runs to its credit line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/memory_files.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

const std::string CORPUS = KEYRAKE_CORPUS_XBASE_DIR;

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

TEST(NsxCorpus, EveryRealNsxIsToldWhole) {
    std::error_code error;
    if (!std::filesystem::is_directory(CORPUS, error)) GTEST_SKIP() << "no corpus at " << CORPUS;
    std::size_t files_read = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CORPUS, error)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!entry.is_regular_file() || extension != ".nsx") continue;
        const Bytes bytes = read_file(entry.path());
        MemoryFileSystem files(bytes);
        StringSink sink;
        const std::string path = entry.path().string();
        const std::string_view args[] = {path};
        EXPECT_EQ(run(args, files, sink, Delivery::in_blocks), 0) << path;
        EXPECT_TRUE(sink.text.ends_with(CREDIT)) << path;
        EXPECT_EQ(count(sink.text, "Error"), 0u) << path;
        // Every page but the root header and the tag headers is a tree page.
        const std::size_t tags = count(sink.text, "HEADER AT OFFSET ");
        EXPECT_EQ(count(sink.text, "PAGE AT OFFSET ") + tags + 1, bytes.size() / 1024) << path;
        ++files_read;
    }
    if (files_read == 0) GTEST_SKIP() << "no .nsx in " << CORPUS;
}

// The key forms of CM.NSX as SOURCES.md counts them, tag by tag.
TEST(NsxCorpus, CmCodesItsKeysAsCounted) {
    const std::filesystem::path path = std::filesystem::path(CORPUS) / "vcatafesta_sci" / "CM.NSX";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) GTEST_SKIP() << "no " << path;
    const Bytes bytes = read_file(path);
    MemoryFileSystem files(bytes);
    StringSink sink;
    const std::string p = path.string();
    const std::string_view args[] = {"--tag", "CM4", p};
    ASSERT_EQ(run(args, files, sink, Delivery::in_blocks), 0);
    EXPECT_EQ(count(sink.text, "coding raw\r\n"), 227u);
    EXPECT_EQ(count(sink.text, "coding rle\r\n"), 1u);
    EXPECT_EQ(count(sink.text, "coding duplicate\r\n"), 1u);
    EXPECT_EQ(count(sink.text, "    dbf rec num "), 230u);
}

}  // namespace
}  // namespace keyrake::testing
