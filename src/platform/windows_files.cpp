#include "platform/windows_files.hpp"

namespace keyrake::platform {

int widen(std::string_view text, wchar_t* into, int room) {
    return ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), into, room);
}

std::wstring wide_of(std::string_view path) {
    if (path.empty()) return {};
    const int n = widen(path, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    widen(path, wide.data(), n);
    return wide;
}

std::string system_error_text(DWORD error, std::string_view fallback) {
    char text[512];
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                               sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    if (n == 0) return std::string(fallback) + std::to_string(error);
    return std::string(text, n);
}

}  // namespace keyrake::platform
