// The tool for the web page's worker: the index lies in this module's memory,
// placed there by the worker, and the report goes back to it in chunks
// through an imported function. Nothing here touches a file or a clock.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "index_format/index_file.hpp"
#include "main/run.hpp"
#include "report_output/output_sink.hpp"

namespace js {
// The worker's side: a chunk of report bytes to keep, with the report
// offsets of the lines that start in it (both copied before the call
// returns), and how many pages the walk has read so far.
__attribute__((import_module("keyrake"), import_name("report_bytes"))) void report_bytes(
    const char* bytes, std::size_t size, const std::uint32_t* line_starts, std::size_t lines);
__attribute__((import_module("keyrake"), import_name("pages_read"))) void pages_read(
    std::uint32_t count);
}  // namespace js

namespace {

// Reads are counted for the progress bar; telling the worker costs a call
// out of the module, so it hears of every this many.
constexpr std::uint32_t PROGRESS_STEP = 4096;

class MemoryIndex final : public keyrake::IndexFile {
public:
    explicit MemoryIndex(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool read_block(std::uint64_t offset,
                    std::span<std::uint8_t, keyrake::PAGE_SIZE> into) override {
        if (offset > bytes_.size() || bytes_.size() - offset < into.size()) return false;
        std::memcpy(into.data(), bytes_.data() + offset, into.size());
        if (++reads_ % PROGRESS_STEP == 0) js::pages_read(reads_);
        return true;
    }
    std::uint64_t size() const override { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint32_t reads_ = 0;
};

// Every path names the one index in memory: the path only appears in the
// report when the header cannot be read.
class MemoryFiles final : public keyrake::IndexFileSystem {
public:
    explicit MemoryFiles(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::unique_ptr<keyrake::IndexFile> open(std::string_view) override {
        return std::unique_ptr<keyrake::IndexFile>(new (std::nothrow) MemoryIndex(bytes_));
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// Gathers the report into large chunks: one call out per megabyte rather
// than per 512-byte block. The page shows the report a line at a time, so
// the sink notes where each line starts while the bytes pass: far cheaper
// here than a second pass over them in the worker.
constexpr std::size_t CHUNK_SIZE = std::size_t{1} << 20;
// Apart from the sink, whose pointer to its functions would bring the
// whole megabytes into the module's initialised data.
char chunk_bytes[CHUNK_SIZE];
std::uint32_t chunk_line_starts[CHUNK_SIZE];

class ChunkSink final : public keyrake::OutputSink {
public:

    bool write(std::span<const char> bytes) override {
        while (!bytes.empty()) {
            const std::size_t room = CHUNK_SIZE - fill_;
            const std::size_t part = bytes.size() < room ? bytes.size() : room;
            std::memcpy(chunk_bytes + fill_, bytes.data(), part);
            note_lines(fill_, part);
            fill_ += part;
            bytes = bytes.subspan(part);
            if (fill_ == CHUNK_SIZE) flush();
        }
        return true;
    }
    void flush() {
        if (fill_ > 0) js::report_bytes(chunk_bytes, fill_, chunk_line_starts, lines_);
        chunk_base_ += fill_;
        fill_ = 0;
        lines_ = 0;
    }

private:
    // A line starts after every line feed. The page refuses reports of 4 GiB
    // and more long before these offsets could wrap.
    void note_lines(std::size_t from, std::size_t size) {
        // Lines are short (15 bytes on average): a plain loop beats memchr.
        for (std::size_t i = from; i < from + size; ++i) {
            if (chunk_bytes[i] == '\n') {
                chunk_line_starts[lines_++] = static_cast<std::uint32_t>(chunk_base_ + i + 1);
            }
        }
    }

    std::size_t fill_ = 0;
    std::size_t lines_ = 0;
    std::uint64_t chunk_base_ = 0;  // report bytes before this chunk
};

ChunkSink sink;
std::uint8_t* index_bytes = nullptr;
std::size_t index_size = 0;

}  // namespace

// Room in this module's memory for an index of `size` bytes, replacing any
// earlier one; null when there is no memory for it.
extern "C" __attribute__((export_name("keyrake_index_buffer"))) std::uint8_t* keyrake_index_buffer(
    std::size_t size) {
    delete[] index_bytes;
    index_bytes = new (std::nothrow) std::uint8_t[size > 0 ? size : 1];
    index_size = index_bytes ? size : 0;
    return index_bytes;
}

// Room for the file's name, which the report shows when the header is
// unreadable; the worker writes it right after asking.
extern "C" __attribute__((export_name("keyrake_name_buffer"))) char* keyrake_name_buffer() {
    static char name[1024];
    return name;
}

// Runs the tool on the index in memory as `keyrake NAME`; the report has
// gone to the worker, in full, when this returns the exit status.
extern "C" __attribute__((export_name("keyrake_run"))) int keyrake_run(std::size_t name_size) {
    const std::string_view name(keyrake_name_buffer(), name_size < 1024 ? name_size : 1024);
    MemoryFiles files({index_bytes, index_size});
    const std::string_view arguments[] = {name};
    const int status = keyrake::run(arguments, files, sink, keyrake::Delivery::in_blocks);
    sink.flush();
    return status;
}
