// Everything that differs between operating systems, behind one interface:
// opening an index read-only in binary mode, positioned reads with 64-bit
// offsets (or a pipe held in memory), the pages a file stores, standard output written byte for byte,
// telling a terminal from a file or pipe, and the command line. One source
// file per system implements it.
//
// Nothing here allocates but a pipe's bytes: a run that has no memory to
// spare still ends with its report and status.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "index_format/index_file.hpp"
#include "platform/held_stream.hpp"
#include "report_output/output_sink.hpp"

namespace keyrake::platform {

// The open file of a NativeFileSystem, in place: one per run.
class NativeIndexFile final : public IndexFile {
public:
    NativeIndexFile() = default;
    ~NativeIndexFile() override;
    NativeIndexFile(const NativeIndexFile&) = delete;
    NativeIndexFile& operator=(const NativeIndexFile&) = delete;

    OpenFailure open(std::string_view path);
    bool read_block(std::uint64_t offset, std::span<std::uint8_t, PAGE_SIZE> into) override;
    std::uint64_t stored_pages() const override { return stored_pages_; }
    std::uint64_t file_pages() const override { return file_pages_; }
    std::size_t read_start(std::span<std::uint8_t> into) override;

private:
    void close();

    OpenFailure hold_stream();

    std::intptr_t handle_ = -1;  // a file descriptor, or a Windows HANDLE
    std::uint64_t stored_pages_ = 0;
    std::uint64_t file_pages_ = 0;
    HeldStream stream_;          // a pipe's bytes; empty for a file
};

class NativeFileSystem final : public IndexFileSystem {
public:
    OpenResult open(std::string_view path) override {
        const OpenFailure failure = file_.open(path);
        return {failure == OpenFailure::none ? &file_ : nullptr, failure};
    }

private:
    NativeIndexFile file_;
};

enum class StandardStream { output, error };

// Standard output (or standard error) with no translation of any byte.
class StandardOutput final : public OutputSink {
public:
    explicit StandardOutput(StandardStream stream = StandardStream::output);
    bool write(std::span<const char> bytes) override;
#ifndef _WIN32
    bool write_blocks(std::span<const char> bytes, std::size_t block) override;
#endif
    bool is_terminal() const;
    // The system's error code for the write that failed; 0 while none has.
    unsigned long failure() const { return failure_; }

private:
#ifndef _WIN32
    int descriptor() const;
    // Goes on writing [p, p + left), `n` being what the write of them just
    // made returned, until all are written or the writes fail.
    bool finish_write(int fd, const char* p, std::size_t left, long n);
#endif
    StandardStream stream_;
    unsigned long failure_ = 0;
};

// The one thing the tool ever writes to standard error: why its report
// could not be written to standard output, after "PROGRAM: ".
void report_output_failure(unsigned long error, std::string_view program = "keyrake");

// The arguments after the program name, as the run takes them: at most
// the options (--format=NAME, --tag NAME) and the path, and one more, so
// that too many still read as too many; each a view of bytes that end in a
// zero byte.
class CommandLine {
public:
    CommandLine(int argc, char** argv) {
        for (int i = 1; i < argc && count_ < views_.size(); ++i) views_[count_++] = argv[i];
    }
#ifdef _WIN32
    // Windows passes the command line as UTF-16; the path travels as UTF-8.
    CommandLine(int argc, wchar_t** argv);
#endif
    std::span<const std::string_view> arguments() const { return {views_.data(), count_}; }

private:
    // The longest command line keyrake takes is --format=NAME --tag NAME
    // PATH; one more argument stands for any more, which are a usage error
    // however many they are.
    std::array<std::string_view, 6> views_{};
    std::size_t count_ = 0;
#ifdef _WIN32
    // The whole command line Windows takes is 32767 UTF-16 units, at most
    // three UTF-8 bytes each: the arguments, each ending in a zero byte,
    // fit in one buffer.
    std::array<char, 3 * 32767 + 8> text_{};
#endif
};

}  // namespace keyrake::platform
