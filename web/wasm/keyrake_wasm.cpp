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
// The worker's side: a chunk of report bytes to keep (copied before the
// call returns), and how many pages the walk has read so far.
__attribute__((import_module("keyrake"), import_name("report_bytes"))) void report_bytes(
    const char* bytes, std::size_t size);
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
// than per 512-byte block.
constexpr std::size_t CHUNK_SIZE = std::size_t{1} << 20;
// Apart from the sink, whose pointer to its functions would bring the
// whole megabyte into the module's initialised data.
char chunk_bytes[CHUNK_SIZE];

class ChunkSink final : public keyrake::OutputSink {
public:

    bool write(std::span<const char> bytes) override {
        while (!bytes.empty()) {
            const std::size_t room = CHUNK_SIZE - fill_;
            const std::size_t part = bytes.size() < room ? bytes.size() : room;
            std::memcpy(chunk_ + fill_, bytes.data(), part);
            fill_ += part;
            bytes = bytes.subspan(part);
            if (fill_ == CHUNK_SIZE) flush();
        }
        return true;
    }
    void flush() {
        if (fill_ > 0) js::report_bytes(chunk_, fill_);
        fill_ = 0;
    }

private:
    std::size_t fill_ = 0;
    char* chunk_ = chunk_bytes;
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
