#include "formats/cdx/cdx_header.hpp"

#include <algorithm>

#include "index_format/byte_order.hpp"

namespace keyrake::cdx {

CdxHeader decode_header(CdxHeaderBytes bytes) {
    const std::uint8_t* p = bytes.data();
    namespace at = header_offset;
    return CdxHeader{
        .root = get_u32le(p + at::root),
        .free_list = static_cast<std::int32_t>(get_u32le(p + at::free_list)),
        .version = get_u32le(p + at::version),
        .key_length = get_u16le(p + at::key_length),
        .options = p[at::options],
        .signature = p[at::signature],
        .descending = get_u16le(p + at::descending),
        .for_position = get_u16le(p + at::for_position),
        .for_length = get_u16le(p + at::for_length),
        .key_position = get_u16le(p + at::key_position),
        .key_length_in_pool = get_u16le(p + at::key_length_in_pool),
        .pool = bytes.subspan<POOL_OFFSET, POOL_SIZE>(),
    };
}

std::span<const std::uint8_t> CdxHeader::pool_text(std::uint16_t position, std::uint16_t length) const {
    if (position >= POOL_SIZE) return {};
    const auto rest = std::span<const std::uint8_t>(pool).subspan(position);
    const auto limited = rest.first(std::min<std::size_t>(rest.size(), length));
    const auto end = std::find(limited.begin(), limited.end(), std::uint8_t{0});
    return limited.first(static_cast<std::size_t>(end - limited.begin()));
}

std::optional<std::string_view> header_fault(const CdxHeader& h) {
    if (h.key_length == 0) return "the key length is 0";
    if (h.key_length > MOST_KEY_LENGTH) return "the key length is more than a node holds";
    if ((h.options & option::compact) == 0) return "the compact bit of its options is clear";
    if (h.root == 0 || h.root % CDX_NODE_SIZE != 0) return "the root is not a node";
    return std::nullopt;
}

}  // namespace keyrake::cdx
