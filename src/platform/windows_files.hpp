// Windows: a file opened for reading by its UTF-8 path, as the index and
// the table both are. Included by the Windows sources only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace keyrake::platform {

inline HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The longest path Windows takes, and its zero.
inline constexpr int WIDE_PATH_MAX = 32768;

// Opens `path` read-only, shared with other readers and writers, with
// `attributes` (FILE_ATTRIBUTE_NORMAL and any access hint);
// INVALID_HANDLE_VALUE when it cannot. The path is widened into a fixed
// buffer, so opening allocates nothing.
inline HANDLE open_for_reading(std::string_view path, DWORD attributes) {
    std::array<wchar_t, WIDE_PATH_MAX> name{};
    if (!path.empty()) {
        const int n = ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                            name.data(), WIDE_PATH_MAX - 1);
        if (n <= 0) return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileW(name.data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, attributes, nullptr);
}

}  // namespace keyrake::platform
