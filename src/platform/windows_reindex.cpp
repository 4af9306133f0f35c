// Windows: the new index made under a fresh name beside its own with
// CREATE_NEW, written at offsets, flushed, and moved into place with
// MoveFileExW (write-through; replacing only with --force). Scratch space
// is deleted on close by the system, however the run ends.
#include <string>

#include "platform/reindex_platform.hpp"
#include "platform/windows_files.hpp"

namespace keyrake::platform {
namespace {

std::string error_text(DWORD error) { return system_error_text(error, "error "); }

// A new file beside `path` under a name no file has; INVALID_HANDLE_VALUE
// when none could be made.
HANDLE make_beside(const std::string& path, const char* suffix, DWORD flags, std::string& made) {
    const DWORD process = ::GetCurrentProcessId();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = path + suffix + std::to_string(process) + "-" + std::to_string(attempt);
        const std::wstring wide = wide_of(name);
        const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            made = name;
            return handle;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
}

bool write_all(HANDLE handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint64_t at = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD n = 0;
        if (!::WriteFile(handle, bytes.data() + done, piece, &n, &where) || n == 0) return false;
        done += n;
    }
    return true;
}

bool identity(std::string_view path, BY_HANDLE_FILE_INFORMATION& info) {
    const HANDLE handle = open_for_reading(path, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    return ok;
}

}  // namespace

NativeScratch::~NativeScratch() { close(); }

void NativeScratch::close() {
    if (handle_ != -1) ::CloseHandle(as_handle(handle_));
    handle_ = -1;
    size_ = 0;
}

std::string NativeScratch::open() {
    close();
    std::string made;
    const HANDLE handle = make_beside(beside_, ".runs-",
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, made);
    if (handle == INVALID_HANDLE_VALUE) {
        return "cannot make space for sorted runs beside " + beside_ + ": " + error_text(::GetLastError());
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return {};
}

bool NativeScratch::append(std::span<const std::uint8_t> bytes) {
    if (!write_all(as_handle(handle_), size_, bytes)) {
        failure_ = "writing sorted runs beside " + beside_ + " failed: " + error_text(::GetLastError());
        return false;
    }
    size_ += bytes.size();
    return true;
}

std::optional<std::size_t> NativeScratch::read(std::uint64_t offset, std::span<std::uint8_t> into) {
    DWORD error = 0;
    const std::optional<std::size_t> got = read_until_full(as_handle(handle_), offset, into, error);
    if (!got) failure_ = "reading sorted runs failed: " + error_text(error);
    return got;
}

NativeReindexSystem::~NativeReindexSystem() { abandon_output(); }

void NativeReindexSystem::note_failure() { failure_ = error_text(::GetLastError()); }

check::TableSource* NativeReindexSystem::open_table(std::string_view path) {
    if (table_.open(path)) return &table_;
    note_failure();
    return nullptr;
}

std::string NativeReindexSystem::read_header_page(std::string_view path, std::span<std::uint8_t, PAGE_SIZE> into) {
    const HANDLE handle = open_for_reading(path, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) return error_text(::GetLastError());
    std::size_t got = 0;
    std::string reason;
    while (got < into.size()) {
        DWORD n = 0;
        if (!::ReadFile(handle, into.data() + got, static_cast<DWORD>(into.size() - got), &n, nullptr)) {
            reason = error_text(::GetLastError());
            break;
        }
        if (n == 0) {
            reason = "the file holds " + std::to_string(got) + " bytes, fewer than a page";
            break;
        }
        got += n;
    }
    ::CloseHandle(handle);
    return reason;
}

bool NativeReindexSystem::exists(std::string_view path) {
    return ::GetFileAttributesW(wide_of(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool NativeReindexSystem::same_file(std::string_view a, std::string_view b) {
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    if (!identity(a, first) || !identity(b, second)) return false;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

std::string NativeReindexSystem::create_output(std::string_view path) {
    abandon_output();
    final_path_ = path;
    scratch_.place_beside(final_path_);
    const HANDLE handle = make_beside(final_path_, ".new-", FILE_ATTRIBUTE_NORMAL, new_path_);
    if (handle == INVALID_HANDLE_VALUE) return error_text(::GetLastError());
    output_ = reinterpret_cast<std::intptr_t>(handle);
    return {};
}

bool NativeReindexSystem::write_output(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (write_all(as_handle(output_), offset, bytes)) return true;
    note_failure();
    return false;
}

std::string NativeReindexSystem::commit_output(bool replace) {
    const HANDLE handle = as_handle(output_);
    output_ = -1;
    std::string why;
    if (!::FlushFileBuffers(handle)) why = "syncing it failed: " + error_text(::GetLastError());
    ::CloseHandle(handle);
    const std::wstring from = wide_of(new_path_), to = wide_of(final_path_);
    if (why.empty()) {
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
        if (!::MoveFileExW(from.c_str(), to.c_str(), flags)) {
            const DWORD error = ::GetLastError();
            why = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? "it exists now; --force replaces it"
                                                                               : error_text(error);
        }
    }
    if (!why.empty()) ::DeleteFileW(from.c_str());
    new_path_.clear();
    return why;
}

void NativeReindexSystem::abandon_output() {
    if (output_ != -1) ::CloseHandle(as_handle(output_));
    output_ = -1;
    if (!new_path_.empty()) ::DeleteFileW(wide_of(new_path_).c_str());
    new_path_.clear();
}

bool NativeReindexSystem::shows_progress() const {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace keyrake::platform
