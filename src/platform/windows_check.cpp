// Windows: the table through CreateFileW and ReadFile at an offset, with
// the sequential-scan hint, or a pipe read once into memory; the command
// line from wmain's UTF-16 as UTF-8.
#include "platform/check_platform.hpp"
#include "platform/windows_files.hpp"

namespace keyrake::platform {
namespace {

std::string utf8_of(const wchar_t* wide) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.pop_back();  // the string keeps its own zero past the end
    return text;
}

std::string reason(DWORD error) { return system_error_text(error, "system error "); }

}  // namespace

NativeTableFile::~NativeTableFile() { close(); }

void NativeTableFile::close() {
    if (handle_ != -1) ::CloseHandle(as_handle(handle_));
    handle_ = -1;
    streamed_ = false;
    stream_.clear();
}

bool NativeTableFile::open(std::string_view path) {
    close();
    open_failure_.clear();
    read_failure_.clear();
    const HANDLE handle = open_for_reading(path, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    if (handle == INVALID_HANDLE_VALUE) {
        open_failure_ = reason(::GetLastError());
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    if (::GetFileType(handle) == FILE_TYPE_PIPE) return hold_stream();
    return true;
}

// A pipe cannot be read at offsets: it is read once, in order.
bool NativeTableFile::hold_stream() {
    const HANDLE handle = as_handle(handle_);
    DWORD error = 0;
    const OpenFailure failure = stream_.fill([handle, &error](std::span<std::uint8_t> into) -> long {
        DWORD got = 0;
        if (::ReadFile(handle, into.data(), static_cast<DWORD>(into.size()), &got, nullptr)) {
            return static_cast<long>(got);
        }
        error = ::GetLastError();
        return error == ERROR_BROKEN_PIPE ? 0L : -1L;  // a broken pipe: the writer is done
    });
    if (failure != OpenFailure::none) {
        close();
        open_failure_ = failure == OpenFailure::stream_too_large ? "the stream does not fit in memory" : reason(error);
        return false;
    }
    streamed_ = true;
    return true;
}

std::optional<std::size_t> NativeTableFile::read(std::uint64_t offset, std::span<std::uint8_t> into) {
    if (streamed_) return stream_.read(offset, into);
    std::size_t got = 0;
    while (got < into.size()) {
        const std::uint64_t at = offset + got;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD n = 0;
        if (!::ReadFile(as_handle(handle_), into.data() + got, static_cast<DWORD>(into.size() - got), &n, &where)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            read_failure_ = reason(error);
            return std::nullopt;
        }
        if (n == 0) break;
        got += n;
    }
    return got;
}

void end_for_want_of_memory() {
    static constexpr char LINE[] = "keyrake-check: no memory\r\n";
    DWORD wrote = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), LINE, sizeof LINE - 1, &wrote, nullptr);
    ::ExitProcess(check::CHECK_FAILED);
}

CheckCommandLine::CheckCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) views_.emplace_back(argv[i]);
}

CheckCommandLine::CheckCommandLine(int argc, wchar_t** argv) {
    held_.reserve(static_cast<std::size_t>(argc));
    for (int i = 1; i < argc; ++i) held_.push_back(utf8_of(argv[i]));
    for (const std::string& arg : held_) views_.emplace_back(arg);
}

}  // namespace keyrake::platform
