// A node page of an .ntx index, 1024 bytes:
//
//   0                  u16 key count n
//   2                  the slot table: max + 1 u16 offsets, from the page's
//                      start, of the item slots, in key order
//   at each offset     an item: u32 child page (a byte offset, 0 for none),
//                      u32 record number, then the key's bytes
//
// Item n, after the last key, holds only the right-most child. Every read
// is checked against the page's end, whatever the offsets say.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <span>

#include "formats/ntx/ntx_header.hpp"
#include "index_format/byte_order.hpp"

namespace keyrake::ntx {

namespace page_offset {
inline constexpr std::uint64_t key_count = 0;
inline constexpr std::uint64_t slot_table = 2;
inline constexpr std::uint64_t child = 0;
inline constexpr std::uint64_t record = 4;
inline constexpr std::uint64_t key = 8;
}  // namespace page_offset

struct NtxItem {
    std::uint32_t child;
    std::uint32_t record;
    std::span<const std::uint8_t> key;  // key length bytes
};

// A page whose whole slot table, every item its count lists and the
// right-most child's pointer lie inside it: checked once for them all when
// NtxPage::sound_items makes it, so that no read of it needs a test of its
// own. Item i is read only for i below the count.
class NtxSoundItems {
public:
    std::uint32_t count() const { return count_; }
    std::uint32_t slots() const { return slots_; }

    std::uint16_t slot(std::uint32_t i) const {
        assert(i < slots_);
        return get_u16le(bytes_.data() + page_offset::slot_table + 2 * std::size_t{i});
    }
    NtxItem item(std::uint32_t i) const {
        assert(i < count_);
        const std::uint8_t* fields = bytes_.data() + slot(i);
        return NtxItem{
            .child = get_u32le(fields + page_offset::child),
            .record = get_u32le(fields + page_offset::record),
            .key = std::span<const std::uint8_t>(fields + page_offset::key, key_length_),
        };
    }
    // The child pointer of place i, the right-most child's at the count.
    std::uint32_t child(std::uint32_t i) const {
        assert(i <= count_);
        return get_u32le(bytes_.data() + slot(i) + page_offset::child);
    }

private:
    friend class NtxPage;
    NtxSoundItems(NtxPageBytes bytes, std::uint16_t key_length, std::uint32_t slots, std::uint32_t count)
        : bytes_(bytes), key_length_(key_length), slots_(slots), count_(count) {}

    NtxPageBytes bytes_;
    std::uint16_t key_length_;
    std::uint32_t slots_;
    std::uint32_t count_;
};

class NtxPage {
public:
    NtxPage(NtxPageBytes bytes, const NtxHeader& header)
        : bytes_(bytes), key_length_(header.key_length), slots_(header.slots()) {}

    std::uint16_t key_count() const { return get_u16le(bytes_.data() + page_offset::key_count); }
    std::uint32_t slots() const { return slots_; }

    // Slot i's offset, for i below slots(); nothing when the table would
    // reach past the page.
    std::optional<std::uint16_t> slot(std::uint32_t i) const {
        const auto field = sub(page_offset::slot_table + 2 * std::uint64_t{i}, 2);
        if (!field) return std::nullopt;
        return get_u16le(field->data());
    }

    // The item slot i names, or nothing when any of it lies outside the page.
    std::optional<NtxItem> item(std::uint32_t i) const {
        const auto at = slot(i);
        if (!at) return std::nullopt;
        const auto fields = sub(*at, page_offset::key + key_length_);
        if (!fields) return std::nullopt;
        return NtxItem{
            .child = get_u32le(fields->data() + page_offset::child),
            .record = get_u32le(fields->data() + page_offset::record),
            .key = fields->subspan(page_offset::key),
        };
    }

    // The child pointer of the item slot i names: all that item n holds.
    std::optional<std::uint32_t> child(std::uint32_t i) const {
        const auto at = slot(i);
        if (!at) return std::nullopt;
        const auto field = sub(*at, 4);
        if (!field) return std::nullopt;
        return get_u32le(field->data());
    }

    // The page's items as one, when its count is below the slots, its slot
    // table lies inside it and so do all of each item the count lists and
    // the right-most child's pointer; nothing otherwise.
    std::optional<NtxSoundItems> sound_items() const {
        const std::uint32_t count = key_count();
        if (count >= slots_ || page_offset::slot_table + 2 * std::uint64_t{slots_} > NTX_PAGE_SIZE) {
            return std::nullopt;
        }
        const std::uint64_t item_end = page_offset::key + std::uint64_t{key_length_};
        bool past = false;  // tested once, after the loop: most pages are sound
        for (std::uint32_t i = 0; i < count; ++i) {
            past |= slot_at(i) + item_end > NTX_PAGE_SIZE;
        }
        past |= slot_at(count) + (page_offset::child + 4) > NTX_PAGE_SIZE;
        if (past) return std::nullopt;
        return NtxSoundItems(bytes_, key_length_, slots_, count);
    }

    // The bytes [offset, offset + length), or nothing outside the page.
    std::optional<std::span<const std::uint8_t>> sub(std::uint64_t offset, std::uint64_t length) const {
        if (offset > NTX_PAGE_SIZE || length > NTX_PAGE_SIZE - offset) return std::nullopt;
        return std::span<const std::uint8_t>(bytes_).subspan(static_cast<std::size_t>(offset),
                                                             static_cast<std::size_t>(length));
    }

private:
    // Slot i's offset, for i below slots() once the table is known to fit.
    std::uint64_t slot_at(std::uint32_t i) const {
        return get_u16le(bytes_.data() + page_offset::slot_table + 2 * std::size_t{i});
    }

    NtxPageBytes bytes_;
    std::uint16_t key_length_;
    std::uint32_t slots_;
};

}  // namespace keyrake::ntx
