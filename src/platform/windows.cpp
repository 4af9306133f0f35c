// Windows: CreateFileW and ReadFile at an offset, WriteFile to the standard
// output handle, and the command line as the C runtime splits it for wmain
// (as CommandLineToArgvW does). Paths travel through the tool as UTF-8 and
// are widened only to open the file.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winioctl.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/platform.hpp"
#include "platform/stored_pages.hpp"
#include "platform/windows_files.hpp"

namespace keyrake::platform {
namespace {

// The whole pages of [0, size) that the file system has allocated, from
// its allocated ranges; every whole page when it cannot tell.
std::uint64_t count_stored_pages(HANDLE file, std::uint64_t size) {
    StoredPages pages(size);
    FILE_ALLOCATED_RANGE_BUFFER query{};
    query.Length.QuadPart = static_cast<LONGLONG>(size);
    std::array<FILE_ALLOCATED_RANGE_BUFFER, 64> ranges{};
    for (;;) {
        DWORD got = 0;
        const BOOL ok = ::DeviceIoControl(file, FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query,
                                          ranges.data(), sizeof ranges, &got, nullptr);
        const bool more = !ok && ::GetLastError() == ERROR_MORE_DATA;
        if (!ok && !more) return pages.whole();
        const DWORD count = got / sizeof(FILE_ALLOCATED_RANGE_BUFFER);
        if (more && count == 0) return pages.whole();
        for (DWORD i = 0; i < count; ++i) {
            const auto start = static_cast<std::uint64_t>(ranges[i].FileOffset.QuadPart);
            pages.add(start, start + static_cast<std::uint64_t>(ranges[i].Length.QuadPart));
        }
        if (!more) return pages.stored();
        const FILE_ALLOCATED_RANGE_BUFFER& last = ranges[count - 1];
        const LONGLONG next = last.FileOffset.QuadPart + last.Length.QuadPart;
        if (next <= query.FileOffset.QuadPart) return pages.whole();
        query.Length.QuadPart -= next - query.FileOffset.QuadPart;
        query.FileOffset.QuadPart = next;
    }
}

}  // namespace

NativeIndexFile::~NativeIndexFile() { close(); }

void NativeIndexFile::close() {
    if (handle_ != -1) ::CloseHandle(as_handle(handle_));
    handle_ = -1;
    stored_pages_ = file_pages_ = 0;
    stream_.clear();
}

OpenFailure NativeIndexFile::open(std::string_view path) {
    close();
    const HANDLE handle = open_for_reading(path, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) return OpenFailure::unreadable;
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    if (::GetFileType(handle) == FILE_TYPE_PIPE) return hold_stream();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size)) size.QuadPart = 0;
    stored_pages_ = count_stored_pages(handle, static_cast<std::uint64_t>(size.QuadPart));
    file_pages_ = static_cast<std::uint64_t>(size.QuadPart) / PAGE_SIZE;
    return OpenFailure::none;
}

// A named pipe cannot be read at offsets: it is read once, in order.
OpenFailure NativeIndexFile::hold_stream() {
    const HANDLE handle = as_handle(handle_);
    const OpenFailure failure = stream_.fill([handle](std::span<std::uint8_t> into) -> long {
        DWORD got = 0;
        if (::ReadFile(handle, into.data(), static_cast<DWORD>(into.size()), &got, nullptr)) {
            return static_cast<long>(got);
        }
        return ::GetLastError() == ERROR_BROKEN_PIPE ? 0L : -1L;  // a broken pipe: the writer is done
    });
    if (failure != OpenFailure::none) {
        close();
        return failure;
    }
    stored_pages_ = file_pages_ = stream_.whole_pages();
    return OpenFailure::none;
}

bool NativeIndexFile::read_block(std::uint64_t offset, std::span<std::uint8_t, PAGE_SIZE> into) {
    if (stream_.held()) return stream_.read_block(offset, into);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const BOOL ok = ::ReadFile(as_handle(handle_), into.data(), static_cast<DWORD>(into.size()), &got, &at);
    return ok && got == into.size();
}

std::size_t NativeIndexFile::read_start(std::span<std::uint8_t> into) {
    if (stream_.held()) return stream_.read(0, into);
    OVERLAPPED at{};
    DWORD got = 0;
    if (!::ReadFile(as_handle(handle_), into.data(), static_cast<DWORD>(into.size()), &got, &at)) return 0;
    return got;
}

namespace {

DWORD standard_handle(StandardStream stream) {
    return stream == StandardStream::error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
}

}  // namespace

StandardOutput::StandardOutput(StandardStream stream) : stream_(stream) {
    // The report carries its own CR LF; a text-mode stdout would turn each
    // into CR CR LF if anything went through the C library.
    _setmode(_fileno(stream == StandardStream::error ? stderr : stdout), _O_BINARY);
}

bool StandardOutput::write(std::span<const char> bytes) {
    const HANDLE out = ::GetStdHandle(standard_handle(stream_));
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD wrote = 0;
        if (!::WriteFile(out, p, static_cast<DWORD>(left), &wrote, nullptr) || wrote == 0) {
            failure_ = ::GetLastError();
            if (failure_ == 0) failure_ = ERROR_WRITE_FAULT;
            return false;
        }
        p += wrote;
        left -= wrote;
    }
    return true;
}

bool StandardOutput::is_terminal() const {
    return ::GetFileType(::GetStdHandle(standard_handle(stream_))) == FILE_TYPE_CHAR;
}

void report_output_failure(unsigned long error, std::string_view program) {
    static constexpr char LEAD[] = ": cannot write standard output: ";
    std::array<char, 512> line{};
    const std::size_t name = std::min<std::size_t>(program.size(), 64);
    std::memcpy(line.data(), program.data(), name);
    std::memcpy(line.data() + name, LEAD, sizeof LEAD - 1);
    std::size_t size = name + sizeof LEAD - 1;
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, static_cast<DWORD>(error), 0, line.data() + size,
                                     static_cast<DWORD>(line.size() - size - 2), nullptr);
    if (n > 0) {
        size += n;
        while (line[size - 1] == '\n' || line[size - 1] == '\r' || line[size - 1] == '.') --size;
    } else {
        size += static_cast<std::size_t>(std::snprintf(line.data() + size, line.size() - size - 2,
                                                       "error %lu", error));
    }
    line[size++] = '\r';
    line[size++] = '\n';
    DWORD wrote = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(size), &wrote, nullptr);
}

CommandLine::CommandLine(int argc, wchar_t** argv) {
    std::size_t used = 0;
    for (int i = 1; i < argc && count_ < views_.size(); ++i) {
        const int room = static_cast<int>(text_.size() - used);
        const int n = room > 1 ? ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text_.data() + used, room,
                                                       nullptr, nullptr)
                               : 0;
        // An argument that does not convert is empty, still counted.
        const std::size_t size = n > 0 ? static_cast<std::size_t>(n - 1) : 0;
        if (n <= 0 && used < text_.size()) text_[used] = '\0';
        views_[count_++] = std::string_view(text_.data() + used, size);
        used = std::min(text_.size() - 1, used + size + 1);
    }
}

}  // namespace keyrake::platform
