#include "formats/ntx/ntx_header.hpp"

#include <algorithm>

#include "index_format/byte_order.hpp"

namespace keyrake::ntx {

NtxHeader decode_header(NtxPageBytes page) {
    const std::uint8_t* p = page.data();
    namespace at = header_offset;
    return NtxHeader{
        .signature = get_u16le(p + at::signature),
        .version = get_u16le(p + at::version),
        .root = get_u32le(p + at::root),
        .free_page = get_u32le(p + at::free_page),
        .item_size = get_u16le(p + at::item_size),
        .key_length = get_u16le(p + at::key_length),
        .key_decimals = get_u16le(p + at::key_decimals),
        .max_items = get_u16le(p + at::max_items),
        .half_page = get_u16le(p + at::half_page),
        .unique = p[at::unique],
        .descending = p[at::descending],
        .key_expression = page.subspan<at::key_expression, EXPRESSION_AREA>(),
        .for_expression = page.subspan<at::for_expression, EXPRESSION_AREA>(),
        .tag_name = page.subspan<at::tag_name, TAG_NAME_AREA>(),
    };
}

std::optional<std::string_view> header_fault(const NtxHeader& h) {
    if (h.key_length == 0) return "the key length is 0";
    if (h.item_size != std::uint32_t{h.key_length} + 8) return "the item size is not the key length plus 8";
    if (h.max_items == 0) return "a page holds no items";
    // The count, a slot table of max + 1 offsets, and as many items.
    if (2 + std::uint64_t{h.slots()} * (2 + h.item_size) > NTX_PAGE_SIZE) {
        return "the items a page holds do not fit in a page";
    }
    if (h.root == 0 || h.root % NTX_PAGE_SIZE != 0) return "the root is not a page";
    return std::nullopt;
}

std::span<const std::uint8_t> area_text(std::span<const std::uint8_t> area) {
    const auto end = std::find(area.begin(), area.end(), std::uint8_t{0});
    return area.first(static_cast<std::size_t>(end - area.begin()));
}

}  // namespace keyrake::ntx
