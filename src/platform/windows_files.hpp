// Windows: what the tools' files share: a file opened for reading by its
// UTF-8 path, as the index and the table both are; paths widened to
// UTF-16; the system's words for an error. Included by the Windows sources
// only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace keyrake::platform {

// `text` as UTF-16 into `into` (room for `room` characters; with none, only
// counted): the characters it takes, 0 when it cannot be widened.
int widen(std::string_view text, wchar_t* into, int room);

// `path` as UTF-16, empty when it is empty or cannot be widened.
std::wstring wide_of(std::string_view path);

// The system's words for an error code, without the line end and full stop
// they end in; when it has none, `fallback` and the code ("error 5").
std::string system_error_text(DWORD error, std::string_view fallback);

inline HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Fills `into` from byte `offset` of the file on, by as many reads as it
// takes, until it is full or the file ends: the bytes read, or nullopt with
// the failing read's error code in `error`.
inline std::optional<std::size_t> read_until_full(HANDLE handle, std::uint64_t offset, std::span<std::uint8_t> into,
                                                  DWORD& error) {
    std::size_t got = 0;
    while (got < into.size()) {
        const std::uint64_t at = offset + got;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD n = 0;
        if (!::ReadFile(handle, into.data() + got, static_cast<DWORD>(into.size() - got), &n, &where)) {
            error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            return std::nullopt;
        }
        if (n == 0) break;
        got += n;
    }
    return got;
}

// The longest path Windows takes, and its zero.
inline constexpr int WIDE_PATH_MAX = 32768;

// Opens `path` read-only, shared with other readers and writers, with
// `attributes` (FILE_ATTRIBUTE_NORMAL and any access hint);
// INVALID_HANDLE_VALUE when it cannot. The path is widened into a fixed
// buffer, so opening allocates nothing.
inline HANDLE open_for_reading(std::string_view path, DWORD attributes) {
    std::array<wchar_t, WIDE_PATH_MAX> name{};
    if (!path.empty()) {
        if (widen(path, name.data(), WIDE_PATH_MAX - 1) <= 0) return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileW(name.data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, attributes, nullptr);
}

}  // namespace keyrake::platform
