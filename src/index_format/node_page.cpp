#include "index_format/node_page.hpp"

#include <algorithm>

#include "index_format/byte_order.hpp"

namespace keyrake {

std::optional<KeyEntry> NodePage::entry(std::uint32_t i) const {
    const std::uint64_t at = entry_offset(i);
    if (at + node_offset::key_bytes > PAGE_SIZE) return std::nullopt;
    // The three fields lie back to back; one range check covers them, cut
    // at the end of the page when the key's shown bytes would run past it.
    const std::uint64_t wanted = node_offset::key_bytes + shown_key_size();
    const auto fields = *view_.sub(at, std::min(wanted, PAGE_SIZE - at));
    const auto key = fields.subspan(node_offset::key_bytes);
    // A text window cut short is still whole when a zero byte ends it
    // inside the page: the bytes past that are never shown. This is the
    // last key of a full page of keys of four bytes or fewer.
    const bool cut = fields.size() < wanted;
    if (cut && (kind_ != KeyKind::character ||
                std::find(key.begin(), key.end(), std::uint8_t{0}) == key.end())) {
        return std::nullopt;
    }
    return KeyEntry{
        .left_page = get_u32le(fields.data() + node_offset::left_page),
        .record_number = get_u32le(fields.data() + node_offset::record_number),
        .key = key,
        .kind = kind_,
    };
}

}  // namespace keyrake
