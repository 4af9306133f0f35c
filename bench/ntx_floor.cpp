// The floor for an .ntx: the tool's system calls and nothing else. It reads
// the same pages in the same order (two preads of 512 bytes each, depth
// first from the root, children in slot table order) and writes the given
// number of bytes in 512-byte writes spread over the pages as it goes, but
// formats nothing.
//   ntx_floor INDEX OUTPUT_BYTES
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
    std::uint16_t max_items;
    FloorOutput out;

    void read_page(std::uint32_t offset, std::uint8_t* buffer) const {
        for (int half = 0; half < 2; ++half) {
            if (::pread(fd, buffer + 512 * half, 512, static_cast<off_t>(offset) + 512 * half) != 512) std::exit(1);
        }
    }

    void walk(std::uint32_t offset, int depth) {
        std::uint8_t buffer[1024];
        if (depth > 64) std::exit(1);
        read_page(offset, buffer);
        out.write_blocks(out.bytes_per_page);
        const std::uint32_t count = get_u16le(buffer);
        if (count > max_items) return;
        for (std::uint32_t j = 0; j <= count; ++j) {
            const std::uint16_t slot = get_u16le(buffer + 2 + 2 * j);
            if (slot > 1020) std::exit(1);
            const std::uint32_t child = get_u32le(buffer + slot);
            if (child != 0) walk(child, depth + 1);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ntx_floor INDEX OUTPUT_BYTES\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    std::uint8_t header[1024];
    struct stat st {};
    if (fd < 0 || ::pread(fd, header, 512, 0) != 512 || ::pread(fd, header + 512, 512, 512) != 512 ||
        ::fstat(fd, &st) != 0) {
        return 1;
    }
    const std::uint64_t output = std::strtoull(argv[2], nullptr, 10);
    const std::uint64_t pages = static_cast<std::uint64_t>(st.st_size) / 1024 - 1;
    Floor f{fd, get_u16le(header + 18), FloorOutput{output / (pages ? pages : 1), output}};
    f.walk(get_u32le(header + 4), 0);
    return f.out.finish() ? 0 : 1;
}
