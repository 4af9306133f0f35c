// The open index file, as the decoder and the walk see it: whole 512-byte
// blocks read at absolute offsets, and the file's size.
#pragma once

#include <cstdint>
#include <memory>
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
    virtual std::uint64_t size() const = 0;
};

// Opens index files by path: the real file system in the tool, bytes in
// memory in the tests and the fuzzer.
class IndexFileSystem {
public:
    virtual ~IndexFileSystem() = default;
    // Read-only, in binary mode; nothing when the file cannot be opened.
    virtual std::unique_ptr<IndexFile> open(std::string_view path) = 0;
};

}  // namespace keyrake
