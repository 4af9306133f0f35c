#include "index_format/node_page.hpp"

#include <algorithm>

#include "index_format/byte_order.hpp"

namespace keyrake {

std::optional<KeyEntry> NodePage::entry(std::uint32_t i) const {
    const std::uint64_t at = entry_offset(i);
    // One range check covers all three fields, which lie back to back.
    if (auto whole = view_.sub(at, node_offset::key_bytes + shown_key_size())) {
        const std::uint8_t* p = whole->data();
        return KeyEntry{
            .left_page = get_u32le(p + node_offset::left_page),
            .record_number = get_u32le(p + node_offset::record_number),
            .key = whole->subspan(node_offset::key_bytes),
        };
    }
    // A text window that runs off the page is still whole when a zero byte
    // ends it inside the page: the bytes past that are never shown. This is
    // the last key of a full page of keys of four bytes or fewer.
    if (kind_ != KeyKind::character || at + node_offset::key_bytes > PAGE_SIZE) return std::nullopt;
    const auto fields = *view_.sub(at, PAGE_SIZE - at);
    const auto text = fields.subspan(node_offset::key_bytes);
    if (std::find(text.begin(), text.end(), std::uint8_t{0}) == text.end()) return std::nullopt;
    return KeyEntry{
        .left_page = get_u32le(fields.data() + node_offset::left_page),
        .record_number = get_u32le(fields.data() + node_offset::record_number),
        .key = text,
    };
}

}  // namespace keyrake
