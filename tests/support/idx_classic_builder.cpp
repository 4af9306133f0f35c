#include "support/idx_classic_builder.hpp"

#include <algorithm>

namespace keyrake::testing {
namespace {

void put_u16le(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put_u32le(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_u32be(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
}
void put_text(Bytes& b, std::size_t at, const std::string& text, std::size_t room) {
    std::copy_n(text.begin(), std::min(text.size(), room - 1), b.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

Bytes ClassicIdxLayout::build() const {
    const std::size_t size = 512 * (1 + nodes.size());
    Bytes b(size, 0);
    put_u32le(b, 0, root);
    put_u32le(b, 4, static_cast<std::uint32_t>(free_list));
    put_u32le(b, 8, static_cast<std::uint32_t>(size));
    put_u16le(b, 12, key_length);
    b[14] = options;
    b[15] = signature;
    put_text(b, 16, key_expression, 220);
    put_text(b, 236, for_expression, 220);
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const ClassicNodeLayout& node = nodes[n];
        const std::size_t at = 512 * (n + 1);
        put_u16le(b, at, node.attributes);
        put_u16le(b, at + 2,
                  node.key_count_override ? node.key_count_override : static_cast<std::uint16_t>(node.entries.size()));
        put_u32le(b, at + 4, node.left);
        put_u32le(b, at + 8, node.right);
        std::size_t e = at + 12;
        for (const ClassicEntrySpec& entry : node.entries) {
            std::string key = entry.key;
            key.resize(key_length, ' ');
            std::copy(key.begin(), key.end(), b.begin() + static_cast<std::ptrdiff_t>(e));
            put_u32be(b, e + key_length, entry.pointer);
            e += key_length + 4u;
        }
    }
    return b;
}

}  // namespace keyrake::testing
