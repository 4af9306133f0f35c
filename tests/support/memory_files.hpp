// Index files held in memory, and a sink that keeps what the report wrote.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "index_format/index_file.hpp"
#include "report_output/output_sink.hpp"

namespace keyrake::testing {

class MemoryIndexFile final : public IndexFile {
public:
    explicit MemoryIndexFile(std::vector<std::uint8_t> bytes, std::vector<std::uint64_t>* reads)
        : bytes_(std::move(bytes)), reads_(reads) {}

    bool read_block(std::uint64_t offset, std::span<std::uint8_t, PAGE_SIZE> into) override;
    std::uint64_t stored_pages() const override { return bytes_.size() / PAGE_SIZE; }
    std::size_t read_start(std::span<std::uint8_t> into) override;

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint64_t>* reads_;
};

// Every path names the same bytes, unless the file system holds none.
class MemoryFileSystem final : public IndexFileSystem {
public:
    MemoryFileSystem() = default;
    explicit MemoryFileSystem(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)), exists_(true) {}

    OpenResult open(std::string_view path) override;

    std::vector<std::string> opened;     // paths, in order
    std::vector<std::uint64_t> reads;    // offsets of every block read, in order

private:
    std::vector<std::uint8_t> bytes_;
    bool exists_ = false;
    std::unique_ptr<MemoryIndexFile> file_;
};

class StringSink final : public OutputSink {
public:
    // Accepts `writes_before_failure` writes, then fails `failures` (all by
    // default) and accepts every one after them, as a disk that was full
    // for a moment does.
    explicit StringSink(std::size_t writes_before_failure = SIZE_MAX, std::size_t failures = SIZE_MAX)
        : writes_left_(writes_before_failure), failures_left_(failures) {}

    bool write(std::span<const char> bytes) override;

    std::string text;
    std::vector<std::size_t> write_sizes;  // of the writes accepted
    std::size_t attempts = 0;              // every write, accepted or failed

private:
    std::size_t writes_left_;
    std::size_t failures_left_;
};

}  // namespace keyrake::testing
