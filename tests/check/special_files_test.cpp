// keyrake-check given files that are not plain files, through the built
// tool: a FIFO with a writer or without one, a pipe on standard input, a
// socket and a directory. None of them makes it wait, and none gives a
// message without its reason; a stream is read as the file would be.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/child_process.hpp"
#include "support/check_fixtures.hpp"
#include "support/table_builder.hpp"

namespace keyrake::testing {
namespace {

// A hang ends the tool by SIGALRM after this long, and fails the test
// rather than stalling it; no case comes near it.
constexpr unsigned HANG_GUARD_SECONDS = 60;

Bytes key(const std::string& text) { return text_key(text, 8); }
std::string name_of(std::uint32_t record) { return "N" + std::to_string(100000 + record); }

// A leaf naming records 1 to 3 of a table of `records`: the rest are not
// in the index, which makes a finding that needs every record read.
Bytes small_index() {
    IndexBuilder b(character_header(1, 2));
    PageFields leaf;
    for (std::uint32_t r = 1; r <= 3; ++r) leaf.entries.push_back({0, r, key(name_of(r))});
    b.page(1, leaf);
    return b.bytes();
}

Bytes table_of(std::uint32_t records) {
    TableBuilder t({{.name = "NAME", .type = 'C', .length = 8}});
    for (std::uint32_t r = 1; r <= records; ++r) t.record({name_of(r)});
    return t.bytes();
}

// More than a pipe holds at once: the tool must wait for the writer.
Bytes large_table() { return table_of(20000); }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

ChildResult check_process(const std::vector<std::string>& args, int stdin_fd = -1) {
    return run_tool_process({.args = args, .stdin_fd = stdin_fd, .seconds = HANG_GUARD_SECONDS});
}

std::string fresh_fifo(const std::string& name) {
    const std::string path = scratch_path(name);
    std::remove(path.c_str());
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

// Reads what is left in a pipe until its writer closes it: a tool that
// ends early must not leave the writer waiting for room.
void drain(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
    }
}

// A writer on a FIFO that is there before the tool opens it: a reader of
// the test's own lets the writer's open return at once, and the bytes are
// written in small pieces while the tool reads, then the FIFO closed.
class FifoWriter {
public:
    FifoWriter(const std::string& path, Bytes bytes) : bytes_(std::move(bytes)) {
        held_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(held_, 0);
        const int w = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        EXPECT_GE(w, 0);
        writer_ = std::thread([this, w] {
            for (std::size_t done = 0; done < bytes_.size();) {
                const ssize_t n = ::write(w, bytes_.data() + done, std::min<std::size_t>(700, bytes_.size() - done));
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::close(w);
        });
    }
    ~FifoWriter() {
        drain(held_);
        writer_.join();
        ::close(held_);
    }

private:
    Bytes bytes_;
    int held_ = -1;
    std::thread writer_;
};

TEST(SpecialTable, AFifoWithAWriterIsReadAsTheFileWouldBe) {
    const std::string index = scratch_index(small_index(), "fifo.ndx");
    const std::string file = scratch_index(large_table(), "fifo-file.dbf");
    const ChildResult expected = check_process({index, file});
    ASSERT_EQ(expected.status, 1);  // records 4 to 20,000 are not in the index
    const std::string fifo = fresh_fifo("table.fifo");
    ChildResult r;
    {
        FifoWriter writer(fifo, large_table());
        r = check_process({index, fifo});
    }
    std::remove(fifo.c_str());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(replaced(r.out, fifo, file), expected.out);
}

TEST(SpecialTable, APipeOnStandardInputIsReadAsTheFileWouldBe) {
    const std::string index = scratch_index(small_index(), "stdin.ndx");
    const std::string file = scratch_index(large_table(), "stdin-file.dbf");
    const ChildResult expected = check_process({index, file});
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const Bytes bytes = large_table();
    std::thread writer([&] {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(ends[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(ends[1]);
    });
    const ChildResult r = check_process({index, "/dev/stdin"}, ends[0]);
    drain(ends[0]);
    writer.join();
    ::close(ends[0]);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(replaced(r.out, "/dev/stdin", file), expected.out);
}

TEST(SpecialTable, AFifoWithNoWriterDoesNotWaitAndSaysWhy) {
    const std::string index = scratch_index(small_index(), "lonely.ndx");
    const std::string fifo = fresh_fifo("lonely-table.fifo");
    const ChildResult r = check_process({index, fifo});
    std::remove(fifo.c_str());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "keyrake-check: " + fifo + ": it holds 0 bytes, fewer than a table header\n");
}

TEST(SpecialTable, ASocketSaysSo) {
    const std::string index = scratch_index(small_index(), "socket.ndx");
    const std::string path = scratch_path("table.sock");
    std::remove(path.c_str());
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(s, 1), 0);
    const ChildResult r = check_process({index, path});
    ::close(s);
    std::remove(path.c_str());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "keyrake-check: " + path + ": cannot open the table: it is a socket\n");
}

// A read error is a read error, with the system's reason: a directory
// opens, and its first read fails with EISDIR. Taken for the end of the
// file, it would read as a table of 0 bytes.
TEST(SpecialTable, ADirectoryIsAReadErrorWithItsReason) {
    const std::string index = scratch_index(small_index(), "dir.ndx");
    const std::string dir = scratch_path("table-dir");
    std::filesystem::create_directories(dir);
    const ChildResult r = check_process({index, dir});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "keyrake-check: " + dir + ": reading its header failed: Is a directory\n");
}

TEST(SpecialTable, AMissingTableSaysWhy) {
    const std::string index = scratch_index(small_index(), "missing.ndx");
    const std::string path = scratch_path("no-such-table.dbf");
    std::remove(path.c_str());
    const ChildResult r = check_process({index, path});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "keyrake-check: " + path + ": cannot open the table: No such file or directory\n");
}

// Positioned reads far past the end of a real file: the count is the
// table's damage, and the check goes on with the records there are.
TEST(SpecialTable, AHugeCountThroughTheFileSystem) {
    TableBuilder t({{.name = "NAME", .type = 'C', .length = 8}});
    for (std::uint32_t r = 1; r <= 3; ++r) t.record({name_of(r)});
    t.claimed_records = 0xFFFFFFFFu;
    t.record_length = 0xFFFF;  // the last claimed record ends 256 TiB in
    Bytes bytes = t.bytes();
    const std::string index = scratch_index(small_index(), "huge.ndx");
    const std::string table = scratch_index(bytes, "huge.dbf");
    const ChildResult r = check_process({"--json", index, table});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, r.out.find("{\"summary\"")),
              "{\"finding\": \"table_records\", \"header\": 4294967295, \"file\": 0}\n"
              "{\"finding\": \"record_past_end\", \"page\": 1, \"entry\": 0, \"record\": 1}\n"
              "{\"finding\": \"record_past_end\", \"page\": 1, \"entry\": 1, \"record\": 2}\n"
              "{\"finding\": \"record_past_end\", \"page\": 1, \"entry\": 2, \"record\": 3}\n");
}

TEST(SpecialIndex, AFifoWithNoWriterDoesNotWait) {
    const std::string fifo = fresh_fifo("lonely-index.fifo");
    const ChildResult r = check_process({fifo});
    std::remove(fifo.c_str());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "keyrake-check: " + fifo + ": cannot read the index's header page\n");
}

TEST(SpecialIndex, AFifoWithAWriterIsReadAsTheFileWouldBe) {
    const std::string file = scratch_index(small_index(), "index-file.ndx");
    const std::string table = scratch_index(table_of(5), "index-fifo.dbf");
    const ChildResult expected = check_process({file, table});
    ASSERT_EQ(expected.status, 1);
    const std::string fifo = fresh_fifo("index.fifo");
    ChildResult r;
    {
        FifoWriter writer(fifo, small_index());
        r = check_process({fifo, table});
    }
    std::remove(fifo.c_str());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(replaced(r.out, fifo, file), expected.out);
}

// ---- a table given as the index --------------------------------------------------

TEST(NotAnIndexProcess, TheExampleTableGivenAsTheIndexIsNamed) {
    const std::string table = KEYRAKE_SOURCE_DIR "/examples/STAFF.DBF";
    const ChildResult r = check_process({table, table});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "keyrake-check: " + table + " is a dBASE table, not an index\n");
    // And through a FIFO, read as a stream.
    const std::string fifo = fresh_fifo("table-as-index.fifo");
    ChildResult streamed;
    {
        const std::string bytes = read_file(table);
        FifoWriter writer(fifo, Bytes(bytes.begin(), bytes.end()));
        streamed = check_process({fifo});
    }
    std::remove(fifo.c_str());
    EXPECT_EQ(streamed.status, 2);
    EXPECT_EQ(streamed.err, "keyrake-check: " + fifo + " is a dBASE table, not an index\n");
}

// ---- a sparse index -----------------------------------------------------------

// The same bytes dense and sparse: the zero pages of the sparse copy are
// holes, the file's end among them. Both check alike: the file's size, not
// the data it stores, counts its pages for the notes.
TEST(SparseIndex, ASparseCopyChecksAsTheDenseOneDoes) {
    IndexBuilder b(character_header(1, 21));  // the header counts 21 pages; the file holds 20
    b.page(1, {.entries = {{2, 0, key(name_of(2))}}, .right_page = 12});
    b.page(2, {.entries = {{0, 1, key(name_of(1))}, {0, 2, key(name_of(2))}}});
    b.page(12, {.entries = {{0, 3, key(name_of(3))}}});
    b.resize(20 * PAGE_SIZE);
    const Bytes& bytes = b.bytes();
    const std::string dense = scratch_index(bytes, "dense.ndx");
    const std::string sparse = scratch_path("sparse.ndx");
    std::remove(sparse.c_str());
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    for (std::size_t page = 0; page < 20; ++page) {
        const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(page * PAGE_SIZE);
        if (std::all_of(start, start + PAGE_SIZE, [](std::uint8_t c) { return c == 0; })) continue;
        ASSERT_EQ(::pwrite(fd, &*start, PAGE_SIZE, static_cast<off_t>(page * PAGE_SIZE)), ssize_t{PAGE_SIZE});
    }
    ASSERT_EQ(::ftruncate(fd, 20 * PAGE_SIZE), 0);
    const off_t first_hole = ::lseek(fd, 0, SEEK_HOLE);
    ::close(fd);
    if (first_hole < 0 || first_hole >= 20 * off_t{PAGE_SIZE}) GTEST_SKIP() << "no holes in files here";

    const std::string table = scratch_index(table_of(3), "sparse.dbf");
    const ChildResult from_dense = check_process({"--json", dense, table});
    const ChildResult from_sparse = check_process({"--json", sparse, table});
    EXPECT_EQ(from_dense.status, 0);
    EXPECT_EQ(from_dense.out.substr(0, from_dense.out.find("{\"summary\"")),
              "{\"finding\": \"total_pages\", \"header\": 21, \"file\": 20}\n"
              "{\"finding\": \"unreached_pages\", \"count\": 16}\n");
    EXPECT_EQ(from_sparse.status, from_dense.status);
    EXPECT_EQ(replaced(from_sparse.out, sparse, dense), from_dense.out);
    std::remove(sparse.c_str());
}

}  // namespace
}  // namespace keyrake::testing
