// The floor for an .mdx: the tool's system calls and nothing else. It reads
// the same pages in the same order (the four of the file header and tag
// table, each tag's header, then each tag's blocks depth first, two preads
// of 512 bytes a block, children in item order) and writes the given number
// of bytes in 512-byte writes spread over the blocks as it goes, but
// formats nothing.
//   mdx_floor INDEX OUTPUT_BYTES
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
    std::uint32_t item;
    std::uint32_t max_keys;
    FloorOutput out;

    void read_pages(std::uint64_t page, std::uint8_t* buffer, int pages) const {
        for (int i = 0; i < pages; ++i) {
            if (::pread(fd, buffer + 512 * i, 512, static_cast<off_t>((page + static_cast<std::uint64_t>(i)) * 512)) !=
                512) {
                std::exit(1);
            }
        }
    }

    void walk(std::uint32_t page, int depth) {
        std::uint8_t buffer[1024];
        if (depth > 64) std::exit(1);
        read_pages(page, buffer, 2);
        out.write_blocks(out.bytes_per_page);
        const std::uint32_t count = get_u32le(buffer);
        if (count > max_keys || 12 + count * item > 1024) return;
        if (get_u32le(buffer + 8 + count * item) == 0) return;  // a leaf
        for (std::uint32_t j = 0; j <= count; ++j) walk(get_u32le(buffer + 8 + j * item), depth + 1);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mdx_floor INDEX OUTPUT_BYTES\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    std::uint8_t head[2048];
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return 1;
    Floor f{fd, 0, 0, {}};
    f.read_pages(0, head, 4);
    const std::uint64_t output = std::strtoull(argv[2], nullptr, 10);
    const std::uint64_t blocks = (static_cast<std::uint64_t>(st.st_size) / 512 - 4) / 2;
    f.out = FloorOutput{output / (blocks ? blocks : 1), output};
    const std::uint32_t tags = get_u16le(head + 28);
    for (std::uint32_t t = 0; t < tags && t < 47; ++t) {
        std::uint8_t tag[1024];
        f.read_pages(get_u32le(head + 544 + 32 * t), tag, 2);
        f.item = get_u16le(tag + 18);
        f.max_keys = get_u16le(tag + 14);
        if (f.item == 0) return 1;
        f.walk(get_u32le(tag), 0);
    }
    return f.out.finish() ? 0 : 1;
}
