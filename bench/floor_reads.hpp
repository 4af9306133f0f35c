// What the floors of the formats of 1024-byte pages (.ntx, .nsx) read as
// the tool does: each page in two preads of 512 bytes, and first the
// header page, before the file's size.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "floor_output.hpp"

// The page at `offset` into buffer; the run ends at a short read.
inline void read_page(int fd, std::uint32_t offset, std::uint8_t* buffer) {
    for (int half = 0; half < 2; ++half) {
        if (::pread(fd, buffer + 512 * half, 512, static_cast<off_t>(offset) + 512 * half) != 512) std::exit(1);
    }
}

struct FloorStart {
    int fd = -1;
    std::uint8_t header[1024] = {};
    FloorOutput out{};
};

// The index at `path` opened and its header page read; `output_bytes`
// (the tool's report size, in decimal) spread over the pages after the
// header. False when the file cannot be opened or read.
inline bool start_floor(const char* path, const char* output_bytes, FloorStart& start) {
    start.fd = ::open(path, O_RDONLY);
    struct stat st {};
    if (start.fd < 0 || ::pread(start.fd, start.header, 512, 0) != 512 ||
        ::pread(start.fd, start.header + 512, 512, 512) != 512 || ::fstat(start.fd, &st) != 0) {
        return false;
    }
    const std::uint64_t output = std::strtoull(output_bytes, nullptr, 10);
    const std::uint64_t pages = static_cast<std::uint64_t>(st.st_size) / 1024 - 1;
    start.out = FloorOutput{output / (pages ? pages : 1), output};
    return true;
}
