// The floor: the tool's system calls and nothing else. It reads the same
// pages in the same order (one pread of 512 bytes each, depth first from
// the root) and writes the given number of bytes in 512-byte writes spread
// over the pages as it goes, but formats nothing.
//   floor INDEX OUTPUT_BYTES
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "floor_output.hpp"
#include "index_format/byte_order.hpp"

namespace {

using keyrake::get_u16le;
using keyrake::get_u32le;

struct Floor {
    int fd;
    std::uint16_t stride;
    FloorOutput out;

    void walk(std::uint32_t page, int depth) {
        std::uint8_t buffer[512];
        if (depth > 64 || ::pread(fd, buffer, 512, static_cast<off_t>(page) * 512) != 512) std::exit(1);
        out.write_blocks(out.bytes_per_page);
        const std::uint32_t count = get_u32le(buffer);
        if (count > 126) return;
        for (std::uint32_t j = 0; j <= count; ++j) {
            const std::uint32_t child = get_u32le(buffer + 4 + j * stride);
            if (child != 0) walk(child, depth + 1);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor INDEX OUTPUT_BYTES\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    std::uint8_t header[512];
    struct stat st {};
    if (fd < 0 || ::read(fd, header, 512) != 512 || ::fstat(fd, &st) != 0) return 1;
    const std::uint64_t output = std::strtoull(argv[2], nullptr, 10);
    const std::uint64_t pages = static_cast<std::uint64_t>(st.st_size) / 512 - 1;
    Floor f{fd, get_u16le(header + 18), FloorOutput{output / (pages ? pages : 1), output}};
    f.walk(get_u32le(header), 0);
    return f.out.finish() ? 0 : 1;
}
