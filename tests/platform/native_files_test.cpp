// The real file layer, in process (and so under Wine for the Windows one):
// the all-or-nothing read, offsets past 4 GiB, and the pages a sparse file
// stores.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/platform.hpp"
#include "support/run_tool.hpp"
#include "support/scratch_dir.hpp"

namespace keyrake::testing {
namespace {

// Writes `bytes` at `offset` of `path`, leaving a hole before them.
void write_at(const std::string& path, std::uint64_t offset, const Bytes& bytes) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!f) f.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

RunResult run_native(const std::string& path) {
    platform::NativeFileSystem files;
    StringSink sink;
    const std::string_view args[] = {path};
    const int status = run(args, files, sink, Delivery::in_blocks);
    return {status, sink.text};
}

Bytes pages_one_and_two() {
    return IndexBuilder({.total_pages = 3, .key_type = 0, .key_record_size = 20})
        .page(1, {.entries = {{0, 5, text_key("ALPHA", 10)}}, .right_page = 2})
        .page(2, {.entries = {{0, 6, text_key("BRAVO", 10)}}})
        .bytes();
}

struct ShortFileCase {
    const char* name;
    Bytes bytes;
    friend void PrintTo(const ShortFileCase& c, std::ostream* os) { *os << c.name; }
};

class ShortFiles : public ::testing::TestWithParam<ShortFileCase> {};

// The real layer fails a short read exactly where the in-memory one does.
TEST_P(ShortFiles, ReadAllOrNothingAsInMemory) {
    const std::string path = scratch_path(std::string(GetParam().name) + ".ndx");
    std::remove(path.c_str());
    write_at(path, 0, GetParam().bytes);
    const RunResult native = run_native(path);
    const RunResult memory = run_on(GetParam().bytes);
    EXPECT_EQ(native.status, 1);
    EXPECT_EQ(native.status, memory.status);
    // The in-memory run names its file test.ndx.
    std::string expected = memory.output;
    if (const auto at = expected.find("Error reading test.ndx"); at != std::string::npos) {
        expected.replace(at, 22, "Error reading " + path);
    }
    EXPECT_EQ(native.output, expected);
}

Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    NativeFiles, ShortFiles,
    ::testing::Values(ShortFileCase{"HeaderOf300Bytes", cut(pages_one_and_two(), 300)},
                      ShortFileCase{"LastPageOf200Bytes", cut(pages_one_and_two(), 2 * 512 + 200)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NativeFiles, ShortFilesReallyEndWhereTheyShould) {
    EXPECT_EQ(run_on(cut(pages_one_and_two(), 300)).output, crlf("Error reading test.ndx\n") + CREDIT);
    EXPECT_NE(run_on(cut(pages_one_and_two(), 2 * 512 + 200)).output.find("Error reading page number 2\r\n"),
              std::string::npos);
}

// Page 0x800000 starts at 4 GiB: its offset needs 33 bits.
constexpr std::uint32_t FAR_PAGE = 0x800000;

TEST(NativeFiles, PagesPastFourGibibytesAreReadWhereTheyLie) {
    const std::string path = scratch_path("far.ndx");
    std::remove(path.c_str());
    const Bytes header = IndexBuilder({.root_page = FAR_PAGE, .total_pages = FAR_PAGE + 2,
                                       .key_type = 0, .key_record_size = 20})
                             .bytes();
    const Bytes pages = IndexBuilder({.key_type = 0, .key_record_size = 20})
                            .page(1, {.entries = {{FAR_PAGE + 1, 5, text_key("ALPHA", 10)}}})
                            .page(2, {.entries = {{0, 6, text_key("BRAVO", 10)}}})
                            .bytes();
    write_at(path, 0, header);
    write_at(path, page_offset(FAR_PAGE), Bytes(pages.begin() + 512, pages.end()));
    const RunResult r = run_native(path);
    std::remove(path.c_str());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(walk_part(r.output), crlf("********************************************\n"
                                        "PAGE NUM 800000\n"
                                        "NUM KEY RECS THIS PAGE 1\n\n"
                                        "    LEFT PAGE 800001\n"
                                        "    dbf rec num 5\n"
                                        "    key: ALPHA     \n\n"
                                        "\n    RIGHT PAGE 0\n\n\n"
                                        "********************************************\n"
                                        "PAGE NUM 800001\n"
                                        "NUM KEY RECS THIS PAGE 1\n\n"
                                        "    LEFT PAGE 0\n"
                                        "    dbf rec num 6\n"
                                        "    key: BRAVO     \n\n"
                                        "\n    RIGHT PAGE 0\n\n\n") +
                                      CREDIT);
}

TEST(NativeFiles, APageNumberPastFourGibibytesIsNotTakenModuloTheirSize) {
    // 0x800001 * 512 is 2^32 + 512: cut to 32 bits it would be page 1.
    const std::string path = scratch_path("near.ndx");
    std::remove(path.c_str());
    write_at(path, 0, IndexBuilder({.root_page = FAR_PAGE + 1}).page(1, {}).bytes());
    const RunResult r = run_native(path);
    std::remove(path.c_str());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(walk_part(r.output), "Error reading page number 800001\r\n");
}

TEST(NativeFiles, ASparseFileStoresOnlyItsDataPages) {
    const std::string path = scratch_path("sparse.ndx");
    std::remove(path.c_str());
    write_at(path, 0, Bytes(512, 1));
    write_at(path, page_offset(FAR_PAGE), Bytes(1024, 1));
    platform::NativeFileSystem files;
    IndexFile* file = files.open(path).file;
    ASSERT_NE(file, nullptr);
    const std::uint64_t stored = file->stored_pages();
    std::remove(path.c_str());
    if (stored == FAR_PAGE + 2) GTEST_SKIP() << "this system does not tell holes from data";
    // Data is stored in whole blocks of the file system, of 4 KiB or so.
    EXPECT_GE(stored, 3u);
    EXPECT_LE(stored, 3u + 2 * 128);
}

TEST(NativeFiles, APartialLastPageIsNotAStoredPage) {
    const std::string path = scratch_path("partial.ndx");
    std::remove(path.c_str());
    write_at(path, 0, cut(pages_one_and_two(), 2 * 512 + 200));
    std::uint64_t stored = 0;
    {
        platform::NativeFileSystem files;
        IndexFile* file = files.open(path).file;
        ASSERT_NE(file, nullptr);
        stored = file->stored_pages();
    }
    std::remove(path.c_str());
    EXPECT_EQ(stored, 2u);
}

TEST(NativeFiles, AMissingFileDoesNotOpen) {
    platform::NativeFileSystem files;
    const std::string path = scratch_path("no-such.ndx");
    const OpenResult opened = files.open(path);
    EXPECT_EQ(opened.file, nullptr);
    EXPECT_EQ(opened.failure, OpenFailure::unreadable);
}

}  // namespace
}  // namespace keyrake::testing
