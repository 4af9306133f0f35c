// Standard output as a parent may hand it over: a closed pipe, a pipe in
// non-blocking mode, a terminal; and a sparse file that claims terabytes.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/child_process.hpp"
#include "support/damaged_indexes.hpp"
#include "support/examples.hpp"
#include "support/run_tool.hpp"
#include "support/sorted_index.hpp"

namespace keyrake::testing {
namespace {

// Everything the read end of a pipe or terminal delivers until the other
// side is closed.
std::string drain(int fd) {
    std::string got;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;  // end of the pipe, or EIO once a terminal's other side is gone
    }
    return got;
}

// ---- a closed pipe ----------------------------------------------------------

ChildResult run_into_closed_pipe(bool ignore_sigpipe) {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    const std::string index = scratch_index(example_orders_index(), "closed.ndx");
    ChildResult r = run_tool_process(
        {.args = {index}, .stdout_fd = ends[1], .ignore_sigpipe = ignore_sigpipe});
    ::close(ends[1]);
    return r;
}

TEST(ClosedPipe, WithTheDefaultSignalTheToolEndsByItQuietly) {
    const ChildResult r = run_into_closed_pipe(false);
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
}

TEST(ClosedPipe, WithTheSignalIgnoredTheToolSaysSoAndEndsWithStatusOne) {
    const ChildResult r = run_into_closed_pipe(true);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "keyrake: cannot write standard output: Broken pipe\n");
}

// ---- a non-blocking pipe ------------------------------------------------------

// A report of about 300 KiB: far more than a pipe holds.
Bytes wide_index() {
    const SortedKeys keys{
        .count = 5000,
        .key = [](std::uint64_t i) { return text_key("KEY" + std::to_string(100000 + i), 10); },
        .record = [](std::uint64_t i) { return static_cast<std::uint32_t>(i + 1); }};
    return build_sorted_index({.key_length = 10, .key_type = 0, .key_record_size = 20}, keys, 25);
}

// One letter for the state of process `pid`: R running, S asleep, Z ended
// and not yet waited for.
char process_state(int pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name_end = stat.rfind(')');  // the name in parentheses may hold anything
    return name_end != std::string::npos && name_end + 2 < stat.size() ? stat[name_end + 2] : '?';
}

// Waits until the pipe whose read end is `read_end` is full and the tool
// `pid` has gone to sleep (in a non-blocking pipe, only waiting for room
// puts it there) or has ended, however long a busy machine takes to get it
// there. A tool that neither sleeps nor ends is let through after minutes,
// for the test's checks to judge.
void wait_until_full_and_waiting(int read_end, int pid) {
    const int capacity = ::fcntl(read_end, F_GETPIPE_SZ);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(HANG_GUARD_SECONDS);
    while (std::chrono::steady_clock::now() < give_up) {
        int held = 0;
        ::ioctl(read_end, FIONREAD, &held);
        const char state = process_state(pid);
        if ((held >= capacity && state == 'S') || state == 'Z') return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(NonBlockingPipe, TheWholeReportArrives) {
    const Bytes index = wide_index();
    const std::string expected = run_on(index).output;
    ASSERT_GT(expected.size(), 65536u);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);  // full after a few blocks
    // The flag belongs to the pipe, so the tool's end is non-blocking too.
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
    const std::string path = scratch_index(index, "wide.ndx");
    const int pid = start_tool({.args = {path}, .stdout_fd = ends[1]}, -1);
    ::close(ends[1]);
    // The tool finds the pipe full before anyone reads.
    wait_until_full_and_waiting(ends[0], pid);
    const std::string got = drain(ends[0]);
    ::close(ends[0]);
    const ChildResult r = wait_for_tool(pid);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

// ---- a terminal --------------------------------------------------------------

struct Terminal {
    int controller = -1;
    int device = -1;
    Terminal() {
        termios raw{};
        ::cfmakeraw(&raw);  // bytes as written: no LF to CR LF of its own
        EXPECT_EQ(::openpty(&controller, &device, nullptr, &raw, nullptr), 0);
        ::fcntl(controller, F_SETFD, FD_CLOEXEC);
        ::fcntl(device, F_SETFD, FD_CLOEXEC);
    }
    ~Terminal() {
        if (controller >= 0) ::close(controller);
        if (device >= 0) ::close(device);
    }
};

// For writes_of: the standard stream that is the terminal.
constexpr int THE_TERMINAL = -2;

// How the report reached standard output, write call by write call.
std::vector<std::size_t> writes_of(const Bytes& index, ChildSetup setup, std::string* out) {
    const std::string log = scratch_path("writes.log");
    std::remove(log.c_str());
    setup.args = {scratch_index(index, "terminal.ndx")};
    setup.env = {"KEYRAKE_SHIM_LOG=" + log};
    setup.preload_shim = true;
    Terminal terminal;
    if (setup.stdout_fd == THE_TERMINAL) setup.stdout_fd = terminal.device;
    if (setup.stdin_fd == THE_TERMINAL) setup.stdin_fd = terminal.device;
    const int pid = start_tool(setup, -1);
    ::close(terminal.device);
    terminal.device = -1;
    if (setup.stdout_fd >= 0) *out = drain(terminal.controller);
    const ChildResult r = wait_for_tool(pid);
    if (setup.stdout_fd < 0) *out = r.out;
    EXPECT_EQ(r.status, 0);
    return read_shim_log(log).writes;
}

TEST(TerminalDelivery, AFileGetsBlocksThoughStandardInputIsATerminal) {
    if (!call_shim_available()) GTEST_SKIP() << "no call shim in this build";
    const Bytes index = example_names_index();
    const std::string out_path = scratch_path("blocks.out");
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string ignored;
    const auto writes = writes_of(index, {.stdin_fd = THE_TERMINAL, .stdout_fd = out}, &ignored);
    ::close(out);
    const std::string expected = run_on(index).output;
    std::vector<std::size_t> blocks(expected.size() / 512, 512);
    if (expected.size() % 512) blocks.push_back(expected.size() % 512);
    EXPECT_EQ(writes, blocks);
    EXPECT_TRUE(read_file(out_path) == expected);
}

TEST(TerminalDelivery, ATerminalGetsEachCallsTextThoughStandardInputIsNot) {
    if (!call_shim_available()) GTEST_SKIP() << "no call shim in this build";
    const Bytes index = example_names_index();
    std::string shown;
    const auto writes = writes_of(index, {.stdout_fd = THE_TERMINAL}, &shown);
    MemoryFileSystem files(index);
    StringSink each_call;
    const std::string_view args[] = {"x.ndx"};
    run(args, files, each_call, Delivery::each_call);
    EXPECT_EQ(writes, each_call.write_sizes);
    EXPECT_TRUE(shown == run_on(index).output);
}

// ---- an index that arrives as a stream -------------------------------------------

// Feeds `bytes` into a pipe from a thread and gives its read end.
struct Feeder {
    int read_end = -1;
    std::thread writer;
    explicit Feeder(const Bytes& bytes) {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read_end = ends[0];
        writer = std::thread([w = ends[1], &bytes] {
            // A reader that stops early makes the write fail, rather than
            // end the whole test process by SIGPIPE.
            sigset_t pipe_signal;
            sigemptyset(&pipe_signal);
            sigaddset(&pipe_signal, SIGPIPE);
            ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
            for (std::size_t done = 0; done < bytes.size();) {
                const ssize_t n = ::write(w, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::close(w);
        });
    }
    ~Feeder() {
        // Closed first: a tool that left bytes unread must not leave the
        // writer waiting for room for ever.
        ::close(read_end);
        writer.join();
    }
};

TEST(StreamInput, StandardInputFromAPipeGivesTheFilesReport) {
    const Bytes index = wide_index();  // far more than a pipe holds at once
    Feeder feed(index);
    const ChildResult r = run_tool_process({.args = {"/dev/stdin"}, .stdin_fd = feed.read_end});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == run_on(index).output);
}

TEST(StreamInput, AFifoWithAWriterGivesTheFilesReport) {
    const Bytes index = example_orders_index();
    const std::string fifo = scratch_path("index.fifo");
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The writer is there before the tool opens the FIFO (which does not
    // wait for one): a reader of the test's own lets its open return at
    // once, and holds the bytes written before the tool reads them.
    const int held = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const int w = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(w, 0);
    std::thread writer([&] {
        for (std::size_t done = 0; done < index.size();) {
            const ssize_t n = ::write(w, index.data() + done, std::min<std::size_t>(700, index.size() - done));
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(w);
    });
    const ChildResult r = run_tool_process({.args = {fifo}, .seconds = HANG_GUARD_SECONDS});
    writer.join();
    ::close(held);
    std::remove(fifo.c_str());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == run_on(index).output);
}

TEST(StreamInput, AFifoWithNoWriterIsAReadErrorAtOnce) {
    const std::string fifo = scratch_path("lonely.fifo");
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // SIGALRM, not a hang, should the tool wait for a writer.
    const ChildResult r = run_tool_process({.args = {fifo}, .seconds = HANG_GUARD_SECONDS});
    std::remove(fifo.c_str());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, crlf("Error reading " + fifo + "\n") + CREDIT);
}

TEST(StreamInput, AStreamTooLargeForMemoryIsNamedAsSuch) {
    if (tool_is_sanitized()) GTEST_SKIP() << "the sanitizers need a vast address space";
    // An endless stream, and a tool limited to 48 MiB of address space.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const pid_t cat = ::fork();
    if (cat == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::execl("/bin/cat", "cat", "/dev/zero", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    const ChildResult r = run_tool_process({.args = {"/dev/stdin"},
                                            .stdin_fd = ends[0],
                                            .address_space = rlim_t{48} << 20,
                                            .seconds = HANG_GUARD_SECONDS});
    ::close(ends[0]);
    ::kill(cat, SIGKILL);
    wait_for_tool(cat);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, crlf("Error reading /dev/stdin: the stream does not fit in memory\n") + CREDIT);
}

// ---- a sparse file -------------------------------------------------------------

TEST(SparseFile, TheVisitsFollowThePagesStoredNotTheApparentSize) {
    // 64 pages of data (each page names the next twice, so the walk would
    // double at every level), then a hole out to 2 TiB.
    const Bytes index = doubling(62);
    ASSERT_EQ(index.size(), 64u * 512);
    const std::string path = scratch_index(index, "sparse.ndx");
    if (::truncate(path.c_str(), std::int64_t{1} << 41) != 0) GTEST_SKIP() << "no 2 TiB files here";
    const ChildResult r = run_tool_process({.args = {path}, .file_size = 1 << 20});
    std::remove(path.c_str());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out == run_on(index).output);  // the same 64 visits as the file without its hole
    EXPECT_NE(r.out.find("the walk has visited more pages than the file holds"), std::string::npos);
}

}  // namespace
}  // namespace keyrake::testing
