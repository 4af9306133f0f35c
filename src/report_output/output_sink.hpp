// Where the report's bytes go: standard output in the tool, a string in the
// tests and the fuzzer.
#pragma once

#include <cstddef>
#include <span>

namespace keyrake {

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Writes all of `bytes`; false when they could not all be written.
    virtual bool write(std::span<const char> bytes) = 0;
    // Writes `bytes`, whole blocks of `block` bytes, as write() of each
    // block in turn would; false at the first that fails, and no block is
    // written after it. One call for the blocks a report has ready.
    virtual bool write_blocks(std::span<const char> bytes, std::size_t block) {
        for (std::size_t at = 0; at < bytes.size(); at += block) {
            if (!write(bytes.subspan(at, block))) return false;
        }
        return true;
    }
};

}  // namespace keyrake
