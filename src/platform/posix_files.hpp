// POSIX: what the tools' files share: the system's words for an error, and
// a buffer read full. Included by the POSIX sources only.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace keyrake::platform {

// The system's words for an errno value.
std::string error_text(int error);

// Fills `into` by calls of `read_once(at)`, a read(2) or pread(2) of the
// buffer's bytes from `at` on, again after EINTR, until it is full or the
// file ends: the bytes read, or nullopt with errno as the failing read left it.
template <typename ReadOnce>
std::optional<std::size_t> read_until_full(std::span<std::uint8_t> into, ReadOnce read_once) {
    std::size_t got = 0;
    while (got < into.size()) {
        const ssize_t n = read_once(got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;  // the end of the file
        got += static_cast<std::size_t>(n);
    }
    return got;
}

}  // namespace keyrake::platform
