// What keyrake-check needs of the system besides what keyrake does: the
// table opened read-only and read in order, and a command line of several
// paths. One source file per system implements it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index_check/check_run.hpp"
#include "index_check/table_check.hpp"
#include "platform/held_stream.hpp"
#include "report_output/output_sink.hpp"

namespace keyrake::platform {

// The table file of a run, read at offsets in the large blocks its reader
// asks for. A table that arrives as a stream (a pipe, a FIFO) is read once,
// in order, into memory when it is opened, as an index from a pipe is, and
// served from there.
class NativeTableFile final : public check::TableSource {
public:
    NativeTableFile() = default;
    ~NativeTableFile() override;
    NativeTableFile(const NativeTableFile&) = delete;
    NativeTableFile& operator=(const NativeTableFile&) = delete;

    // Opening never waits: a FIFO with no writer reads as empty.
    bool open(std::string_view path);
    std::optional<std::size_t> read(std::uint64_t offset, std::span<std::uint8_t> into) override;
    std::string read_failure() const override { return read_failure_; }
    // Why open() refused, in words.
    const std::string& open_failure() const { return open_failure_; }

private:
    void close();
    bool hold_stream();
    std::intptr_t handle_ = -1;  // a file descriptor, or a Windows HANDLE
    bool streamed_ = false;      // read from stream_, not the handle
    HeldStream stream_;
    std::string open_failure_, read_failure_;
};

class NativeTableSystem final : public check::TableFileSystem {
public:
    check::TableSource* open(std::string_view path) override { return file_.open(path) ? &file_ : nullptr; }
    std::string open_failure() const override { return file_.open_failure(); }

private:
    NativeTableFile file_;
};

// The run's handler for an allocation that finds no memory, installed
// before anything else: the line "keyrake-check: no memory" on standard
// error and status 2, at once, with nothing allocated. The large arrays
// of the check come from malloc and are refused in their own words; this
// ends a run whose smaller allocations fail, which otherwise the C++
// library ends by a signal when there is no memory even for its exception.
[[noreturn]] void end_for_want_of_memory();

// The arguments after the program name, each ending in a zero byte just
// past its view. Windows passes UTF-16; they travel as UTF-8.
class CheckCommandLine {
public:
    CheckCommandLine(int argc, char** argv);
#ifdef _WIN32
    CheckCommandLine(int argc, wchar_t** argv);
#endif
    std::span<const std::string_view> arguments() const { return views_; }

private:
    std::vector<std::string> held_;  // the UTF-8 arguments on Windows
    std::vector<std::string_view> views_;
};

}  // namespace keyrake::platform
