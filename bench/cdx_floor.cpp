// The floor for a FoxPro compound .cdx: the tool's system calls and nothing
// else. It reads the same blocks in the same order (the file's 1024-byte
// header, the tag directory's tree, then each tag's header and its nodes
// depth first, one pread of 512 bytes a node, children in entry order) and
// writes the given number of bytes in 512-byte writes spread over the nodes
// as it goes, but formats nothing and rebuilds no key: only the directory's
// leaf entries are decoded, for the offsets of the tag headers.
//   cdx_floor INDEX OUTPUT_BYTES
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "floor_output.hpp"
#include "index_format/byte_order.hpp"

namespace {

using keyrake::get_u16le;
using keyrake::get_u32le;

constexpr std::uint32_t NODE = 512;

std::uint32_t get_u32be(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

struct Floor {
    int fd;
    FloorOutput out;
    std::vector<std::uint32_t>* tags = nullptr;  // the directory's walk collects tag headers

    void read_node(std::uint64_t offset, std::uint8_t* buffer) const {
        if (::pread(fd, buffer, NODE, static_cast<off_t>(offset)) != NODE) std::exit(1);
    }

    void walk(std::uint32_t offset, std::uint32_t key_length, int depth) {
        std::uint8_t node[NODE];
        if (depth > 64) std::exit(1);
        read_node(offset, node);
        out.write_blocks(out.bytes_per_page);
        const std::uint32_t count = get_u16le(node + 2);
        if (get_u16le(node) & 2) {
            if (!tags) return;
            const std::uint32_t mask = get_u32le(node + 14);
            const std::uint32_t size = node[23];
            if (size == 0 || size > 4 || 24 + count * size > NODE) std::exit(1);
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint32_t value = 0;
                for (std::uint32_t b = 0; b < size; ++b) value |= static_cast<std::uint32_t>(node[24 + i * size + b]) << (8 * b);
                tags->push_back(value & mask);
            }
            return;
        }
        const std::uint32_t entry = key_length + 8;
        if (12 + count * entry > NODE) std::exit(1);
        for (std::uint32_t i = 0; i < count; ++i) walk(get_u32be(node + 12 + i * entry + key_length + 4), key_length, depth + 1);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cdx_floor INDEX OUTPUT_BYTES\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    std::uint8_t head[2 * NODE];
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return 1;
    Floor f{fd, {}};
    f.read_node(0, head);
    f.read_node(NODE, head + NODE);
    const std::uint64_t output = std::strtoull(argv[2], nullptr, 10);
    const std::uint64_t nodes = static_cast<std::uint64_t>(st.st_size) / NODE;
    f.out = FloorOutput{output / (nodes ? nodes : 1), output};
    std::vector<std::uint32_t> tags;
    f.tags = &tags;
    f.walk(get_u32le(head), get_u16le(head + 12), 0);
    f.tags = nullptr;
    for (const std::uint32_t tag : tags) {
        f.read_node(tag, head);
        f.read_node(tag + NODE, head + NODE);
        f.out.write_blocks(2 * f.out.bytes_per_page);
        f.walk(get_u32le(head), get_u16le(head + 12), 0);
    }
    return f.out.finish() ? 0 : 1;
}
