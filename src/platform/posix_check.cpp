// POSIX: the table through open(2) and pread(2), told it is read in order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/check_platform.hpp"

namespace keyrake::platform {

NativeTableFile::~NativeTableFile() { close(); }

void NativeTableFile::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

bool NativeTableFile::open(std::string_view path) {
    close();
    const int fd = ::open(path.data(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    handle_ = fd;
#ifdef POSIX_FADV_SEQUENTIAL
    // A hint only: the reader goes from the first byte to the last.
    [[maybe_unused]] const int advised = ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return true;
}

std::optional<std::size_t> NativeTableFile::read(std::uint64_t offset, std::span<std::uint8_t> into) {
    std::size_t got = 0;
    while (got < into.size()) {
        const ssize_t n = ::pread(static_cast<int>(handle_), into.data() + got, into.size() - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;  // the end of the file
        got += static_cast<std::size_t>(n);
    }
    return got;
}

CheckCommandLine::CheckCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) views_.emplace_back(argv[i]);
}

}  // namespace keyrake::platform
