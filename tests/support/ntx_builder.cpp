#include "ntx_builder.hpp"

#include <algorithm>

namespace keyrake::testing {
namespace {

constexpr std::size_t PAGE = 1024;

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put_text(Bytes& b, std::size_t at, const std::string& text, std::size_t area) {
    std::copy_n(text.begin(), std::min(text.size(), area), b.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

std::uint16_t NtxBuilder::item_size() const {
    return header_.item_size.value_or(static_cast<std::uint16_t>(header_.key_length + 8));
}

// Clipper's rule: as many items and their slots as fit beside the count,
// less one for the right-most child, rounded down to an even number.
std::uint16_t NtxBuilder::max_items() const {
    if (header_.max_items) return *header_.max_items;
    const unsigned fit = 1022u / (std::uint32_t{item_size()} + 2u) - 1u;
    return static_cast<std::uint16_t>(fit & ~1u);
}

Bytes NtxBuilder::bytes() const {
    std::size_t end = PAGE;
    for (const auto& [offset, fields] : pages_) end = std::max<std::size_t>(end, offset + PAGE);
    Bytes b(size_.value_or(end), 0);
    Bytes header(PAGE, 0);
    const NtxHeaderFields& h = header_;
    const std::uint16_t max = max_items();
    put16(header, 0, h.signature);
    put16(header, 2, h.version);
    put32(header, 4, h.root);
    put32(header, 8, h.free_page);
    put16(header, 12, item_size());
    put16(header, 14, h.key_length);
    put16(header, 16, h.key_decimals);
    put16(header, 18, max);
    put16(header, 20, h.half_page.value_or(static_cast<std::uint16_t>(max / 2)));
    put_text(header, 22, h.key_expression, 256);
    header[278] = h.unique;
    header[280] = h.descending;
    put_text(header, 282, h.for_expression, 256);
    put_text(header, 538, h.tag_name, 12);
    std::copy_n(header.begin(), std::min(b.size(), PAGE), b.begin());

    const std::size_t slots = std::size_t{max} + 1;
    for (const auto& [offset, fields] : pages_) {
        Bytes page(PAGE, 0);
        put16(page, 0, fields.key_count.value_or(static_cast<std::uint16_t>(fields.items.size())));
        // The fixed slots, and which of them each place in key order uses.
        std::vector<std::uint16_t> order = fields.slot_of;
        for (std::uint16_t s = 0; order.size() < slots && s < slots; ++s) {
            if (std::find(order.begin(), order.end(), s) == order.end()) order.push_back(s);
        }
        for (std::size_t place = 0; place < slots && place < order.size(); ++place) {
            const std::size_t at = 2 + 2 * slots + std::size_t{order[place]} * item_size();
            std::uint16_t written = static_cast<std::uint16_t>(at);
            if (auto o = fields.slot_overrides.find(static_cast<std::uint16_t>(place));
                o != fields.slot_overrides.end()) {
                written = o->second;
            }
            if (2 + 2 * place + 1 < PAGE) put16(page, 2 + 2 * place, written);
            if (at + item_size() > PAGE) continue;
            if (place < fields.items.size()) {
                const NtxItemFields& item = fields.items[place];
                put32(page, at, item.child);
                put32(page, at + 4, item.record);
                std::string key = item.key;
                key.resize(h.key_length, ' ');
                put_text(page, at + 8, key, h.key_length);
            } else if (place == fields.items.size()) {
                put32(page, at, fields.right_child);
            }
        }
        for (std::size_t i = 0; i < PAGE && offset + i < b.size(); ++i) b[offset + i] = page[i];
    }
    return b;
}

}  // namespace keyrake::testing
