// The floor for an .nsx: the tool's system calls and nothing else. It reads
// the same pages in the same order (two preads of 512 bytes each: the root
// header, each tag's header, then its tree depth first from the root, the
// lower child before the entries' children) and writes the given number of
// bytes in 512-byte writes spread over the pages as it goes, but decodes no
// key and formats nothing.
//   nsx_floor INDEX OUTPUT_BYTES
#include <cstdint>
#include <cstdio>

#include "floor_reads.hpp"
#include "index_format/byte_order.hpp"

namespace {

using keyrake::get_u16le;
using keyrake::get_u32le;

struct Floor {
    int fd;
    std::uint16_t key_size = 0;
    FloorOutput out;

    void walk(std::uint32_t offset, int depth) {
        std::uint8_t buffer[1024];
        if (depth > 64) std::exit(1);
        read_page(fd, offset, buffer);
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
    FloorStart start;
    if (!start_floor(argv[1], argv[2], start)) return 1;
    const std::uint8_t* header = start.header;
    Floor f{start.fd, 0, start.out};
    const std::uint32_t tags = get_u16le(header + 2);
    for (std::uint32_t t = 0; t < tags && t < 63; ++t) {
        std::uint8_t tag[1024];
        read_page(f.fd, get_u32le(header + 14 + 16 * t + 12), tag);
        f.key_size = get_u16le(tag + 8);
        f.walk(get_u32le(tag + 2), 0);
    }
    return f.out.finish() ? 0 : 1;
}
