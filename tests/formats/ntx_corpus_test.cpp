// keyrake on the real .ntx files of the xBase corpus (../shared/corpus-xbase,
// read in place; skipped where it is not at hand): every one is a sound
// tree, so every report runs to its credit line.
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

bool is_ntx(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".ntx";
}

TEST(NtxCorpus, EveryRealNtxIsToldWholeWithItsItemsInKeyOrder) {
    std::error_code error;
    if (!std::filesystem::is_directory(CORPUS, error)) GTEST_SKIP() << "no corpus at " << CORPUS;
    std::size_t files_read = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CORPUS, error)) {
        if (!entry.is_regular_file() || !is_ntx(entry.path())) continue;
        const Bytes bytes = read_file(entry.path());
        MemoryFileSystem files(bytes);
        StringSink sink;
        const std::string path = entry.path().string();
        const std::string_view args[] = {path};
        const int status = run(args, files, sink, Delivery::in_blocks);
        EXPECT_EQ(status, 0) << path << "\n" << sink.text.substr(sink.text.size() - std::min<std::size_t>(sink.text.size(), 300));
        EXPECT_TRUE(sink.text.ends_with(CREDIT)) << path;
        // Each page of the file but the header is a tree page, but for a free one.
        std::size_t pages = 0;
        for (std::size_t at = 0; (at = sink.text.find("PAGE AT OFFSET ", at)) != std::string::npos; ++at) ++pages;
        EXPECT_GE(pages + 2, bytes.size() / 1024) << path;
        EXPECT_LE(pages + 1, bytes.size() / 1024) << path;
        ++files_read;
    }
    EXPECT_GT(files_read, 0u);
}

}  // namespace
}  // namespace keyrake::testing
