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

std::optional<SoundEntries> NodePage::sound_entries() const {
    const std::uint32_t count = key_count();
    if (count > MAX_KEYS_IN_PAGE) return std::nullopt;  // a negative count too
    // The furthest byte read: the right pointer's last, or the last entry's
    // last shown key byte (entries may overlap, at a stride below their size).
    std::uint64_t end = entry_offset(count) + 4;
    if (count > 0) {
        end = std::max(end, entry_offset(count - 1) + node_offset::key_bytes + shown_key_size());
    }
    const auto checked = view_.sub(node_offset::first_entry, end - node_offset::first_entry);
    if (!checked) return std::nullopt;
    return SoundEntries(*checked, stride_, count, kind_, static_cast<std::size_t>(shown_key_size()));
}

}  // namespace keyrake
