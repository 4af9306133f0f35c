// A file double and a sink that log into one shared sequence, so that a
// test can see when each block of output went out relative to each page
// read: the moment of a write, not only its bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "index_builder.hpp"
#include "index_format/index_file.hpp"
#include "report_output/output_sink.hpp"

namespace keyrake::testing {

// Each event as text: "read 200" (the offset in hexadecimal), or "write "
// followed by the bytes written.
class EventLog {
public:
    void read(std::uint64_t offset);
    void write(std::span<const char> bytes);

    std::vector<std::string> events;
};

// Every path names the same bytes; every block read is logged.
class LoggedFileSystem final : public IndexFileSystem {
public:
    LoggedFileSystem(Bytes bytes, EventLog& log) : bytes_(std::move(bytes)), log_(log) {}
    OpenResult open(std::string_view path) override;

private:
    Bytes bytes_;
    EventLog& log_;
    std::unique_ptr<IndexFile> file_;
};

class LoggedSink final : public OutputSink {
public:
    explicit LoggedSink(EventLog& log) : log_(log) {}
    bool write(std::span<const char> bytes) override;

private:
    EventLog& log_;
};

}  // namespace keyrake::testing
