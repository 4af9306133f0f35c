// POSIX: the new index made with mkstemp beside its name, written with
// pwrite, synced, and linked (or renamed) into place; the directory synced
// after. Scratch space is unlinked as soon as it is made, so that it goes
// with the process however the run ends.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/posix_files.hpp"
#include "platform/reindex_platform.hpp"

namespace keyrake::platform {
namespace {

// A file made beside `path` under a fresh name; -1 when it cannot be.
int make_beside(const std::string& path, const char* suffix, std::string& made) {
    std::vector<char> name(path.begin(), path.end());
    name.insert(name.end(), suffix, suffix + std::strlen(suffix));
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) made.assign(name.data());
    return fd;
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool write_all(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

NativeScratch::~NativeScratch() { close(); }

void NativeScratch::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
    size_ = 0;
}

std::string NativeScratch::open() {
    close();
    std::string made;
    const int fd = make_beside(beside_, ".runs-XXXXXX", made);
    if (fd < 0) return "cannot make space for sorted runs beside " + beside_ + ": " + error_text(errno);
    ::unlink(made.c_str());
    handle_ = fd;
    return {};
}

bool NativeScratch::append(std::span<const std::uint8_t> bytes) {
    if (!write_all(static_cast<int>(handle_), size_, bytes)) {
        failure_ = "writing sorted runs beside " + beside_ + " failed: " + error_text(errno == 0 ? EIO : errno);
        return false;
    }
    size_ += bytes.size();
    return true;
}

std::optional<std::size_t> NativeScratch::read(std::uint64_t offset, std::span<std::uint8_t> into) {
    std::size_t got = 0;
    while (got < into.size()) {
        const ssize_t n = ::pread(static_cast<int>(handle_), into.data() + got, into.size() - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure_ = "reading sorted runs failed: " + error_text(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

NativeReindexSystem::~NativeReindexSystem() { abandon_output(); }

void NativeReindexSystem::note_failure() { failure_ = error_text(errno == 0 ? EIO : errno); }

check::TableSource* NativeReindexSystem::open_table(std::string_view path) {
    errno = 0;
    if (table_.open(path)) return &table_;
    note_failure();
    return nullptr;
}

std::string NativeReindexSystem::read_header_page(std::string_view path, std::span<std::uint8_t, PAGE_SIZE> into) {
    const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return error_text(errno);
    const std::optional<std::size_t> got =
        read_until_full(into, [fd, into](std::size_t at) { return ::read(fd, into.data() + at, into.size() - at); });
    std::string reason;
    if (!got) {
        reason = error_text(errno);
    } else if (*got < into.size()) {
        reason = "the file holds " + std::to_string(*got) + " bytes, fewer than a page";
    }
    ::close(fd);
    return reason;
}

bool NativeReindexSystem::exists(std::string_view path) {
    struct stat info;
    return ::lstat(std::string(path).c_str(), &info) == 0;
}

bool NativeReindexSystem::same_file(std::string_view a, std::string_view b) {
    struct stat first, second;
    if (::stat(std::string(a).c_str(), &first) != 0 || ::stat(std::string(b).c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string NativeReindexSystem::create_output(std::string_view path) {
    abandon_output();
    final_path_ = path;
    scratch_.place_beside(final_path_);
    const int fd = make_beside(final_path_, ".new-XXXXXX", new_path_);
    if (fd < 0) return error_text(errno);
    // mkstemp makes the file for its owner alone; an index is as readable as any file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) {
        const std::string why = error_text(errno);
        ::close(fd);
        ::unlink(new_path_.c_str());
        new_path_.clear();
        return why;
    }
    output_ = fd;
    return {};
}

bool NativeReindexSystem::write_output(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    errno = 0;
    if (write_all(static_cast<int>(output_), offset, bytes)) return true;
    note_failure();
    return false;
}

std::string NativeReindexSystem::commit_output(bool replace) {
    const int fd = static_cast<int>(output_);
    output_ = -1;
    std::string why;
    if (::fsync(fd) != 0) why = "syncing it failed: " + error_text(errno);
    if (::close(fd) != 0 && why.empty()) why = "closing it failed: " + error_text(errno);
    if (why.empty()) {
        if (replace) {
            if (::rename(new_path_.c_str(), final_path_.c_str()) != 0) why = error_text(errno);
        } else if (::link(new_path_.c_str(), final_path_.c_str()) == 0) {
            ::unlink(new_path_.c_str());  // the index has its name; this was the other one
        } else {
            why = errno == EEXIST ? "it exists now; --force replaces it" : error_text(errno);
        }
    }
    if (!why.empty()) {
        ::unlink(new_path_.c_str());
        new_path_.clear();
        return why;
    }
    new_path_.clear();
    // The new name lasts only once the directory holding it is on disk.
    const int directory = ::open(directory_of(final_path_).c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (directory >= 0) {
        [[maybe_unused]] const int synced = ::fsync(directory);
        ::close(directory);
    }
    return {};
}

void NativeReindexSystem::abandon_output() {
    if (output_ >= 0) ::close(static_cast<int>(output_));
    output_ = -1;
    if (!new_path_.empty()) ::unlink(new_path_.c_str());
    new_path_.clear();
}

bool NativeReindexSystem::shows_progress() const { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace keyrake::platform
