// Everything that differs between operating systems, behind one interface:
// opening an index read-only in binary mode, positioned reads with 64-bit
// offsets, standard output written byte for byte, telling a terminal from a
// file or pipe, and the command line. One source file per system
// implements it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "index_format/index_file.hpp"
#include "report_output/output_sink.hpp"

namespace keyrake::platform {

class NativeFileSystem final : public IndexFileSystem {
public:
    std::unique_ptr<IndexFile> open(std::string_view path) override;
};

// Standard output with no translation of any byte.
class StandardOutput final : public OutputSink {
public:
    StandardOutput();
    bool write(std::span<const char> bytes) override;
    bool is_terminal() const;
    // Why the last write failed, for standard error; empty while none has.
    const std::string& failure() const { return failure_; }

private:
    std::string failure_;
};

// The command line's arguments after the program name, each as the bytes
// that name the file.
std::vector<std::string> arguments(int argc, char** argv);

// The one thing the tool ever writes to standard error: why its report
// could not be written to standard output.
void report_output_failure(const std::string& why);

}  // namespace keyrake::platform
