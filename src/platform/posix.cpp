// POSIX: open(2), pread(2) and write(2), with no buffering of our own here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.hpp"

namespace keyrake::platform {
namespace {

class PosixIndexFile final : public IndexFile {
public:
    PosixIndexFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~PosixIndexFile() override { ::close(fd_); }
    PosixIndexFile(const PosixIndexFile&) = delete;
    PosixIndexFile& operator=(const PosixIndexFile&) = delete;

    bool read_block(std::uint64_t offset, std::span<std::uint8_t, PAGE_SIZE> into) override {
        ssize_t got = 0;
        do {
            got = ::pread(fd_, into.data(), into.size(), static_cast<off_t>(offset));
        } while (got < 0 && errno == EINTR);
        return got == static_cast<ssize_t>(into.size());
    }

    std::uint64_t size() const override { return size_; }

private:
    int fd_;
    std::uint64_t size_;
};

}  // namespace

std::unique_ptr<IndexFile> NativeFileSystem::open(std::string_view path) {
    const std::string name(path);
    // O_NONBLOCK: opening a FIFO must not wait for a writer (its reads then
    // fail); it changes nothing for regular files.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return nullptr;
    // The end of a regular file or a block device; 0 for what has none.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    return std::make_unique<PosixIndexFile>(fd, end > 0 ? static_cast<std::uint64_t>(end) : 0);
}

StandardOutput::StandardOutput() = default;

bool StandardOutput::write(std::span<const char> bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure_ = n < 0 ? std::strerror(errno) : "nothing was written";
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool StandardOutput::is_terminal() const { return ::isatty(STDOUT_FILENO) == 1; }

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> result;
    for (int i = 1; i < argc; ++i) result.emplace_back(argv[i]);
    return result;
}

void report_output_failure(const std::string& why) {
    const std::string line = "keyrake: cannot write standard output: " + why + "\n";
    // Nothing is left to report a failure of this write to.
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace keyrake::platform
