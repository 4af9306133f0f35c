// The open index file, as the decoder and the walk see it: whole 512-byte
// blocks read at absolute offsets, and how many pages the file stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "index_format/page.hpp"

namespace keyrake {

class IndexFile {
public:
    virtual ~IndexFile() = default;
    // One positioned read of PAGE_SIZE bytes at `offset`. True only when all
    // of them arrived; a short read, a read past the end and a failed read
    // or positioning are all false.
    virtual bool read_block(std::uint64_t offset, std::span<std::uint8_t, PAGE_SIZE> into) = 0;
    // The whole pages the file stores: its size in pages, rounded down, less
    // the pages that lie wholly in the holes of a sparse file where the
    // system can tell. A hole reads as zeros, and in a sound tree only an
    // empty root is all zeros; the header page is stored and is no tree
    // page, so a sound tree never has more pages than this.
    virtual std::uint64_t stored_pages() const = 0;
    // The whole pages of the file's size, holes and all: what the file
    // holds as a reader sees it, the same for a sparse copy of it as for a
    // dense one. A file with no holes stores them all.
    virtual std::uint64_t file_pages() const { return stored_pages(); }
    // Up to into.size() bytes from the file's start, however few it has:
    // how many arrived. For naming a file too short to be an index; 0 where
    // the file cannot tell.
    virtual std::size_t read_start(std::span<std::uint8_t> into) {
        (void)into;
        return 0;
    }
};

// read_block for an index whose bytes are all in memory: the block at
// `offset`, all or nothing.
inline bool copy_block(std::span<const std::uint8_t> bytes, std::uint64_t offset,
                       std::span<std::uint8_t, PAGE_SIZE> into) {
    if (offset > bytes.size() || bytes.size() - offset < into.size()) return false;
    std::memcpy(into.data(), bytes.data() + offset, into.size());
    return true;
}

// Why a path gave no file.
enum class OpenFailure {
    none,
    unreadable,   // missing, not permitted, or not a file at all
    stream_too_large,  // a pipe or FIFO whose bytes memory cannot hold
};

struct OpenResult {
    IndexFile* file = nullptr;  // null unless `failure` is none
    OpenFailure failure = OpenFailure::unreadable;
};

// Opens index files by path: the real file system in the tool, bytes in
// memory in the tests and the fuzzer.
class IndexFileSystem {
public:
    virtual ~IndexFileSystem() = default;
    // Opens `path` read-only, in binary mode. The file belongs to the file
    // system and stays open until it opens another or goes. `path` ends in
    // a zero byte just past its view, as the command line's arguments do,
    // so no copy of it is needed.
    virtual OpenResult open(std::string_view path) = 0;
};

}  // namespace keyrake
