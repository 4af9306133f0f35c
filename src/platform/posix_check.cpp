// POSIX: the table through open(2) and pread(2), told it is read in order;
// a pipe or FIFO through read(2), once, into memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/check_platform.hpp"
#include "platform/posix_files.hpp"

namespace keyrake::platform {

NativeTableFile::~NativeTableFile() { close(); }

void NativeTableFile::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
    streamed_ = false;
    stream_.clear();
}

bool NativeTableFile::open(std::string_view path) {
    close();
    open_failure_.clear();
    read_failure_.clear();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it changes
    // nothing for regular files.
    const int fd = ::open(path.data(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        // A socket cannot be opened at all (ENXIO), which says little.
        struct stat about {};
        open_failure_ = ::stat(path.data(), &about) == 0 && S_ISSOCK(about.st_mode) ? "it is a socket"
                                                                                    : error_text(error);
        return false;
    }
    handle_ = fd;
    struct stat about {};
    if (::fstat(fd, &about) == 0 && (S_ISFIFO(about.st_mode) || S_ISSOCK(about.st_mode))) return hold_stream();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // reads of a device wait as they would without it
#ifdef POSIX_FADV_SEQUENTIAL
    // A hint only: the reader goes from the first byte to the last.
    [[maybe_unused]] const int advised = ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return true;
}

// Reads the whole stream, in order. Blocking from here: a FIFO with a
// writer waits for its bytes, and one with no writer reads as empty at
// once, which then fails as a file too short for a table header.
bool NativeTableFile::hold_stream() {
    const int fd = static_cast<int>(handle_);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int error = 0;
    const OpenFailure failure = stream_.fill([fd, &error](std::span<std::uint8_t> into) {
        ssize_t got = 0;
        do got = ::read(fd, into.data(), into.size());
        while (got < 0 && errno == EINTR);
        if (got < 0) error = errno;
        return got;
    });
    if (failure != OpenFailure::none) {
        close();
        open_failure_ = failure == OpenFailure::stream_too_large ? "the stream does not fit in memory" : error_text(error);
        return false;
    }
    streamed_ = true;
    return true;
}

std::optional<std::size_t> NativeTableFile::read(std::uint64_t offset, std::span<std::uint8_t> into) {
    if (streamed_) return stream_.read(offset, into);
    const int fd = static_cast<int>(handle_);
    const std::optional<std::size_t> got = read_until_full(into, [fd, into, offset](std::size_t at) {
        return ::pread(fd, into.data() + at, into.size() - at, static_cast<off_t>(offset + at));
    });
    if (!got) read_failure_ = error_text(errno);
    return got;
}

void end_for_want_of_memory() {
    static constexpr char LINE[] = "keyrake-check: no memory\n";
    // Nothing is left to report a failure of this write to.
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, LINE, sizeof LINE - 1);
    ::_exit(check::CHECK_FAILED);
}

CheckCommandLine::CheckCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) views_.emplace_back(argv[i]);
}

}  // namespace keyrake::platform
