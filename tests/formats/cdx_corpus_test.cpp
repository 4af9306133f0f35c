// keyrake on the real .cdx/.dcx files of the xBase corpus (read in place;
// skipped where it is not at hand): every one is a sound tree, so every
// report runs to its credit line, each tag the directory names told.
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

bool is_compact(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".cdx" || extension == ".dcx" || extension == ".idx";
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

TEST(CdxCorpus, EveryRealCdxIsToldWholeEachTagItsDirectoryNames) {
    std::error_code error;
    if (!std::filesystem::is_directory(CORPUS, error)) GTEST_SKIP() << "no corpus at " << CORPUS;
    std::size_t files_read = 0, tags = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CORPUS, error)) {
        if (!entry.is_regular_file() || !is_compact(entry.path())) continue;
        const Bytes bytes = read_file(entry.path());
        MemoryFileSystem files(bytes);
        StringSink sink;
        const std::string path = entry.path().string();
        const std::string_view args[] = {path};
        const int status = run(args, files, sink, Delivery::in_blocks);
        EXPECT_EQ(status, 0) << path << "\n" << sink.text.substr(sink.text.size() - std::min<std::size_t>(sink.text.size(), 300));
        EXPECT_TRUE(sink.text.ends_with(CREDIT)) << path;
        // Each directory entry is a tag told after it.
        EXPECT_EQ(count(sink.text, "    tag header offset "), count(sink.text, "HEADER AT OFFSET ")) << path;
        tags += std::max<std::size_t>(count(sink.text, "HEADER AT OFFSET "), 1);
        ++files_read;
    }
    EXPECT_GT(files_read, 0u);
    EXPECT_GE(tags, files_read);
}

}  // namespace
}  // namespace keyrake::testing
