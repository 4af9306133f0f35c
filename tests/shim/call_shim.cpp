// Loaded into the tool with LD_PRELOAD by the process tests: it fails one
// chosen allocation or write to standard output, counts the allocations,
// and logs every write to standard output, so that a test sees what the
// process did and not only its bytes.
//
//   KEYRAKE_SHIM_FAIL_ALLOCATION=N  the Nth allocation (from 1) returns null
//   KEYRAKE_SHIM_FAIL_WRITE=N       the Nth write(2) to fd 1 (from 1) fails with
//                                   EIO, and the ones after it go through
//   KEYRAKE_SHIM_SHORT_WRITES=N     every write(2) to fd 1 takes at most N bytes,
//                                   and every third is interrupted (EINTR)
//                                   before it takes any
//   KEYRAKE_SHIM_LOG=PATH           appends "write SIZE" for each write(2) to
//                                   fd 1, and "allocations N" at exit
//
// glibc only: the real allocator is reached through its __libc_ names.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {

std::uint64_t allocations = 0;
std::uint64_t fail_at = 0;     // 0: never
std::uint64_t writes = 0;      // to standard output
std::uint64_t fail_write = 0;  // 0: never
std::uint64_t short_writes = 0;  // 0: writes take all they are given
int log_fd = -2;               // -2: not looked up yet, -1: no log

// The decimal number a variable holds; 0 when it is not set.
std::uint64_t number_in(const char* variable) {
    std::uint64_t value = 0;
    if (const char* n = std::getenv(variable)) {
        for (; *n >= '0' && *n <= '9'; ++n) value = value * 10 + static_cast<std::uint64_t>(*n - '0');
    }
    return value;
}

// Parses the settings on first use, without allocating.
void settle() {
    if (log_fd != -2) return;
    log_fd = -1;
    fail_at = number_in("KEYRAKE_SHIM_FAIL_ALLOCATION");
    fail_write = number_in("KEYRAKE_SHIM_FAIL_WRITE");
    short_writes = number_in("KEYRAKE_SHIM_SHORT_WRITES");
    if (const char* path = std::getenv("KEYRAKE_SHIM_LOG")) {
        log_fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path,
                                            O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    }
}

void log_number(const char* what, std::uint64_t n) {
    if (log_fd < 0) return;
    char line[64];
    std::size_t size = std::strlen(what);
    std::memcpy(line, what, size);
    char digits[24];
    std::size_t d = 0;
    do digits[d++] = static_cast<char>('0' + n % 10); while ((n /= 10) != 0);
    while (d > 0) line[size++] = digits[--d];
    line[size++] = '\n';
    ::syscall(SYS_write, log_fd, line, size);
}

// True, with errno set as an allocator that fails sets it, when this
// allocation is the one to fail.
bool refused() {
    settle();
    if (++allocations != fail_at) return false;
    errno = ENOMEM;
    return true;
}

struct ReportAtExit {
    ~ReportAtExit() {
        settle();
        log_number("allocations ", allocations);
    }
} report_at_exit;

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return refused() ? nullptr : __libc_malloc(size); }

void* calloc(std::size_t count, std::size_t size) {
    return refused() ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) { return refused() ? nullptr : __libc_realloc(p, size); }

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return refused() ? nullptr : __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) { return aligned_alloc(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* p = aligned_alloc(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

void free(void* p) { __libc_free(p); }

ssize_t write(int fd, const void* bytes, std::size_t size) {
    if (fd == STDOUT_FILENO) {
        settle();
        log_number("write ", size);
        if (++writes == fail_write) {
            errno = EIO;
            return -1;
        }
        if (short_writes > 0) {
            if (writes % 3 == 0) {
                errno = EINTR;
                return -1;
            }
            if (size > short_writes) size = short_writes;
        }
    }
    return ::syscall(SYS_write, fd, bytes, size);
}

}  // extern "C"
