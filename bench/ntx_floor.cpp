// The floor for an .ntx: the tool's system calls and nothing else. It reads
// the same pages in the same order (two preads of 512 bytes each, depth
// first from the root, children in slot table order) and writes the given
// number of bytes in 512-byte writes spread over the pages as it goes, but
// formats nothing.
//   ntx_floor INDEX OUTPUT_BYTES
#include <cstdint>
#include <cstdio>

#include "floor_reads.hpp"
#include "index_format/byte_order.hpp"

namespace {

using keyrake::get_u16le;
using keyrake::get_u32le;

struct Floor {
    int fd;
    std::uint16_t max_items;
    FloorOutput out;

    void walk(std::uint32_t offset, int depth) {
        std::uint8_t buffer[1024];
        if (depth > 64) std::exit(1);
        read_page(fd, offset, buffer);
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
    FloorStart start;
    if (!start_floor(argv[1], argv[2], start)) return 1;
    const std::uint8_t* header = start.header;
    Floor f{start.fd, get_u16le(header + 18), start.out};
    f.walk(get_u32le(header + 4), 0);
    return f.out.finish() ? 0 : 1;
}
