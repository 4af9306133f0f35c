#include "index_format/node_page.hpp"

#include "index_format/byte_order.hpp"

namespace keyrake {

std::optional<KeyEntry> NodePage::entry(std::uint32_t i) const {
    // One range check covers all three fields, which lie back to back.
    auto shown = view_.sub(entry_offset(i), node_offset::key_bytes + shown_key_size());
    if (!shown) return std::nullopt;
    const std::uint8_t* p = shown->data();
    return KeyEntry{
        .left_page = get_u32le(p + node_offset::left_page),
        .record_number = get_u32le(p + node_offset::record_number),
        .key = shown->subspan(node_offset::key_bytes),
    };
}

}  // namespace keyrake
