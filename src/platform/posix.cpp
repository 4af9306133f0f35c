// POSIX: open(2), pread(2) and write(2), with no buffering of our own here.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.hpp"
#include "platform/stored_pages.hpp"

namespace keyrake::platform {
namespace {

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// The whole pages of [0, size) that hold data, found by walking the file's
// data and holes; every whole page when the system cannot tell.
std::uint64_t count_stored_pages(int fd, std::uint64_t size) {
    StoredPages pages(size);
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
    off_t at = 0;
    while (static_cast<std::uint64_t>(at) < size) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        // ENXIO: no data past `at`.
        if (data < 0) return errno == ENXIO ? pages.stored() : pages.whole();
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole <= data) return pages.whole();  // no progress: do not trust the answers
        pages.add(static_cast<std::uint64_t>(data), static_cast<std::uint64_t>(hole));
        at = hole;
    }
    return pages.stored();
#else
    (void)fd;
    return pages.whole();
#endif
}

}  // namespace

NativeIndexFile::~NativeIndexFile() { close(); }

void NativeIndexFile::close() {
    if (handle_ >= 0) ::close(descriptor(handle_));
    handle_ = -1;
    stored_pages_ = file_pages_ = 0;
    stream_.clear();
}

OpenFailure NativeIndexFile::open(std::string_view path) {
    close();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it changes
    // nothing for regular files. The path's view ends in a zero byte, so it
    // is passed as it is.
    const int fd = ::open(path.data(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return OpenFailure::unreadable;
    handle_ = fd;
    struct stat about {};
    if (::fstat(fd, &about) == 0 && (S_ISFIFO(about.st_mode) || S_ISSOCK(about.st_mode))) {
        return hold_stream();
    }
    // The end of a regular file or a block device; 0 for what has none.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    stored_pages_ = end > 0 ? count_stored_pages(fd, static_cast<std::uint64_t>(end)) : 0;
    file_pages_ = end > 0 ? static_cast<std::uint64_t>(end) / PAGE_SIZE : 0;
    return OpenFailure::none;
}

// Reads the whole stream, in order. Blocking from here: a FIFO with a
// writer waits for its bytes, and one with no writer reads as empty at
// once, which then fails as a file too short for a header.
OpenFailure NativeIndexFile::hold_stream() {
    const int fd = descriptor(handle_);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const OpenFailure failure = stream_.fill([fd](std::span<std::uint8_t> into) {
        ssize_t got = 0;
        do got = ::read(fd, into.data(), into.size());
        while (got < 0 && errno == EINTR);
        return got;
    });
    if (failure != OpenFailure::none) {
        close();
        return failure;
    }
    stored_pages_ = file_pages_ = stream_.whole_pages();
    return OpenFailure::none;
}

bool NativeIndexFile::read_block(std::uint64_t offset, std::span<std::uint8_t, PAGE_SIZE> into) {
    if (stream_.held()) return stream_.read_block(offset, into);
    ssize_t got = 0;
    do {
        got = ::pread(descriptor(handle_), into.data(), into.size(), static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(into.size());
}

std::size_t NativeIndexFile::read_start(std::span<std::uint8_t> into) {
    if (stream_.held()) return stream_.read(0, into);
    std::size_t got = 0;
    while (got < into.size()) {
        const ssize_t n = ::pread(descriptor(handle_), into.data() + got, into.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end, or a failure: the bytes so far are all there is to name it by
        got += static_cast<std::size_t>(n);
    }
    return got;
}

StandardOutput::StandardOutput(StandardStream stream) : stream_(stream) {}

int StandardOutput::descriptor() const { return stream_ == StandardStream::error ? STDERR_FILENO : STDOUT_FILENO; }

bool StandardOutput::write(std::span<const char> bytes) {
    if (bytes.empty()) return true;
    const int fd = descriptor();
    return finish_write(fd, bytes.data(), bytes.size(), static_cast<long>(::write(fd, bytes.data(), bytes.size())));
}

bool StandardOutput::write_blocks(std::span<const char> bytes, std::size_t block) {
    const int fd = descriptor();
    for (std::size_t at = 0; at < bytes.size(); at += block) {
        // A block written whole at once, the common case, costs no more
        // than the call; any other outcome goes on as write() goes on.
        const long n = static_cast<long>(::write(fd, bytes.data() + at, block));
        if (n != static_cast<long>(block) && !finish_write(fd, bytes.data() + at, block, n)) return false;
    }
    return true;
}

bool StandardOutput::finish_write(int fd, const char* p, std::size_t left, long n) {
    for (;;) {
        if (n < 0 && errno == EINTR) {
            // interrupted before it wrote anything: again
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && [&] {
                       // A parent may share its pipe in non-blocking mode: wait
                       // until the reader makes room, as a blocking write would.
                       pollfd out{fd, POLLOUT, 0};
                       return ::poll(&out, 1, -1) >= 0 || errno == EINTR;
                   }()) {
            // room again
        } else if (n <= 0) {
            failure_ = n < 0 ? static_cast<unsigned long>(errno) : static_cast<unsigned long>(EIO);
            return false;
        } else {
            p += n;
            left -= static_cast<std::size_t>(n);
            if (left == 0) return true;
        }
        n = static_cast<long>(::write(fd, p, left));
    }
}

bool StandardOutput::is_terminal() const {
    return ::isatty(stream_ == StandardStream::error ? STDERR_FILENO : STDOUT_FILENO) == 1;
}

void report_output_failure(unsigned long error, std::string_view program) {
    static constexpr char LEAD[] = ": cannot write standard output: ";
    const char* why = std::strerror(static_cast<int>(error));
    iovec line[] = {
        {const_cast<char*>(program.data()), program.size()},
        {const_cast<char*>(LEAD), sizeof LEAD - 1},
        {const_cast<char*>(why), std::strlen(why)},
        {const_cast<char*>("\n"), 1},
    };
    // Nothing is left to report a failure of this write to.
    [[maybe_unused]] const ssize_t n = ::writev(STDERR_FILENO, line, 4);
}

}  // namespace keyrake::platform
