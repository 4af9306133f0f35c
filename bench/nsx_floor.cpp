// The floor for an .nsx: the tool's system calls and nothing else. It reads
// the same pages in the same order (two preads of 512 bytes each: the root
// header, each tag's header, then its tree depth first from the root, the
// lower child before the entries' children) and writes the given number of
// bytes in 512-byte writes spread over the pages as it goes, but decodes no
// key and formats nothing.
//   nsx_floor INDEX OUTPUT_BYTES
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
    std::uint16_t key_size = 0;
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
        if (buffer[0] & 0x02) return;  // a leaf
        const std::uint32_t count = get_u16le(buffer + 2);
        if (8 + std::uint64_t{count} * (8 + key_size) > 1024) std::exit(1);
        walk(get_u32le(buffer + 4), depth + 1);
        for (std::uint32_t i = 0; i < count; ++i) walk(get_u32le(buffer + 8 + i * (8 + key_size)), depth + 1);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: nsx_floor INDEX OUTPUT_BYTES\n");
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
    Floor f{fd, 0, FloorOutput{output / (pages ? pages : 1), output}};
    const std::uint32_t tags = get_u16le(header + 2);
    for (std::uint32_t t = 0; t < tags && t < 63; ++t) {
        std::uint8_t tag[1024];
        f.read_page(get_u32le(header + 14 + 16 * t + 12), tag);
        f.key_size = get_u16le(tag + 8);
        f.walk(get_u32le(tag + 2), 0);
    }
    return f.out.finish() ? 0 : 1;
}
