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

#include "index_format/byte_order.hpp"

namespace {

using keyrake::get_u16le;
using keyrake::get_u32le;

struct Floor {
    int fd;
    std::uint16_t max_items;
    std::uint64_t bytes_per_page;
    std::uint64_t owed = 0;
    std::uint64_t left;
    char block[512] = {};

    void write_blocks(std::uint64_t bytes) {
        owed += bytes;
        while (owed >= 512 && left >= 512) {
            if (::write(1, block, 512) != 512) std::exit(1);
            owed -= 512;
            left -= 512;
        }
    }

    void read_page(std::uint32_t offset, std::uint8_t* buffer) const {
        for (int half = 0; half < 2; ++half) {
            if (::pread(fd, buffer + 512 * half, 512, static_cast<off_t>(offset) + 512 * half) != 512) std::exit(1);
        }
    }

    void walk(std::uint32_t offset, int depth) {
        std::uint8_t buffer[1024];
        if (depth > 64) std::exit(1);
        read_page(offset, buffer);
        write_blocks(bytes_per_page);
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
    Floor f{fd, get_u16le(header + 18), output / (pages ? pages : 1), 0, output};
    f.walk(get_u32le(header + 4), 0);
    f.write_blocks(f.left);
    if (f.left > 0 && ::write(1, f.block, f.left) != static_cast<ssize_t>(f.left)) return 1;
    return 0;
}
