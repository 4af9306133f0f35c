#include "formats/cdx/idx_classic.hpp"

#include <algorithm>

#include "index_format/byte_order.hpp"

namespace keyrake::cdx {
namespace {

std::span<const std::uint8_t> zero_ended(std::span<const std::uint8_t> field) {
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return field.first(static_cast<std::size_t>(end - field.begin()));
}

}  // namespace

ClassicHeader decode_classic_header(ClassicHeaderBytes bytes) {
    const std::uint8_t* p = bytes.data();
    namespace at = classic_offset;
    return ClassicHeader{
        .root = get_u32le(p + at::root),
        .free_list = static_cast<std::int32_t>(get_u32le(p + at::free_list)),
        .end_of_file = get_u32le(p + at::end_of_file),
        .key_length = get_u16le(p + at::key_length),
        .options = p[at::options],
        .signature = p[at::signature],
        .key_expression = zero_ended(bytes.subspan<at::key_expression, CLASSIC_EXPRESSION_SIZE>()),
        .for_expression = zero_ended(bytes.subspan<at::for_expression, CLASSIC_EXPRESSION_SIZE>()),
    };
}

std::optional<std::string_view> classic_header_fault(const ClassicHeader& h) {
    if (compact_options(h.options)) return "the compact bit of its options is set";
    if (h.key_length == 0) return "the key length is 0";
    if (h.key_length > CLASSIC_MOST_KEY_LENGTH) return "the key length is more than a node holds";
    if (h.root == 0 || h.root % CDX_NODE_SIZE != 0) return "the root is not a node";
    return std::nullopt;
}

}  // namespace keyrake::cdx
