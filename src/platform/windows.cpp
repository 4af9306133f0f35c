// Windows: CreateFileW and ReadFile at an offset, WriteFile to the standard
// output handle, and the command line split by CommandLineToArgvW. Paths
// travel through the tool as UTF-8 and are widened only to open the file.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "platform/platform.hpp"

namespace keyrake::platform {
namespace {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string narrow(const wchar_t* wide) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(n - 1));
    return utf8;
}

std::string last_error_text() {
    char* text = nullptr;
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, ::GetLastError(), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n ? std::string(text, n) : "error " + std::to_string(::GetLastError());
    if (text) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

class WindowsIndexFile final : public IndexFile {
public:
    WindowsIndexFile(HANDLE handle, std::uint64_t size) : handle_(handle), size_(size) {}
    ~WindowsIndexFile() override { ::CloseHandle(handle_); }
    WindowsIndexFile(const WindowsIndexFile&) = delete;
    WindowsIndexFile& operator=(const WindowsIndexFile&) = delete;

    bool read_block(std::uint64_t offset, std::span<std::uint8_t, PAGE_SIZE> into) override {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        const BOOL ok = ::ReadFile(handle_, into.data(), static_cast<DWORD>(into.size()), &got, &at);
        return ok && got == into.size();
    }

    std::uint64_t size() const override { return size_; }

private:
    HANDLE handle_;
    std::uint64_t size_;
};

}  // namespace

std::unique_ptr<IndexFile> NativeFileSystem::open(std::string_view path) {
    const std::wstring name = widen(path);
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size)) size.QuadPart = 0;
    return std::make_unique<WindowsIndexFile>(handle, static_cast<std::uint64_t>(size.QuadPart));
}

StandardOutput::StandardOutput() {
    // The report carries its own CR LF; a text-mode stdout would turn each
    // into CR CR LF if anything went through the C library.
    _setmode(_fileno(stdout), _O_BINARY);
}

bool StandardOutput::write(std::span<const char> bytes) {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD wrote = 0;
        if (!::WriteFile(out, p, static_cast<DWORD>(left), &wrote, nullptr) || wrote == 0) {
            failure_ = last_error_text();
            return false;
        }
        p += wrote;
        left -= wrote;
    }
    return true;
}

bool StandardOutput::is_terminal() const {
    return ::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR;
}

std::vector<std::string> arguments(int, char**) {
    // Split as the platform does: at spaces and tabs, a quoted stretch
    // belonging to one argument, and no wildcard expansion.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; wide && i < count; ++i) result.push_back(narrow(wide[i]));
    if (wide) ::LocalFree(wide);
    return result;
}

void report_output_failure(const std::string& why) {
    const std::string line = "keyrake: cannot write standard output: " + why + "\r\n";
    DWORD wrote = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &wrote,
                nullptr);
}

}  // namespace keyrake::platform
