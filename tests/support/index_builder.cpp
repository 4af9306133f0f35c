#include "index_builder.hpp"

#include "index_format/page.hpp"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace keyrake::testing {
namespace {


Bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

Bytes le16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

}  // namespace

IndexBuilder::IndexBuilder(const HeaderFields& h)
    : bytes_(PAGE_SIZE, 0), stride_(static_cast<std::uint16_t>(h.key_record_size)) {
    poke_u32(0, h.root_page);
    poke_u32(4, h.total_pages);
    poke(12, le16(h.key_length));
    poke(14, le16(h.max_keys));
    poke(16, le16(h.key_type));
    poke_u32(18, h.key_record_size);
    poke(23, {h.unique_flag});
    if (h.key_expression.size() > PAGE_SIZE - 24) throw std::invalid_argument("key expression too long");
    poke(24, Bytes(h.key_expression.begin(), h.key_expression.end()));
}

IndexBuilder& IndexBuilder::page(std::uint32_t number, const PageFields& fields) {
    const std::uint64_t base = static_cast<std::uint64_t>(number) * PAGE_SIZE;
    const std::uint64_t n = fields.entries.size();
    if (4 + n * stride_ + 4 > PAGE_SIZE) throw std::invalid_argument("entries do not fit in a page");
    if (bytes_.size() < base + PAGE_SIZE) bytes_.resize(base + PAGE_SIZE, 0);
    poke_u32(base, fields.key_count.value_or(static_cast<std::uint32_t>(n)));
    for (std::uint64_t i = 0; i < n; ++i) {
        const EntryFields& e = fields.entries[i];
        const std::uint64_t at = base + 4 + i * stride_;
        poke_u32(at, e.left_page);
        poke_u32(at + 4, e.record_number);
        if (8 + e.key.size() > stride_ && i + 1 < n) {
            throw std::invalid_argument("key overlaps the next entry");
        }
        poke(at + 8, e.key);
    }
    poke_u32(base + 4 + n * stride_, fields.right_page);
    return *this;
}

IndexBuilder& IndexBuilder::poke(std::uint64_t offset, const Bytes& bytes) {
    if (bytes_.size() < offset + bytes.size()) bytes_.resize(offset + bytes.size(), 0);
    if (!bytes.empty()) std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
    return *this;
}

IndexBuilder& IndexBuilder::poke_u32(std::uint64_t offset, std::uint32_t value) {
    return poke(offset, le32(value));
}

IndexBuilder& IndexBuilder::resize(std::uint64_t size) {
    bytes_.resize(size, 0);
    return *this;
}

Bytes text_key(const std::string& text, std::size_t length) {
    Bytes key(text.begin(), text.end());
    key.resize(std::max(length, key.size()), ' ');
    return key;
}

Bytes number_key(double value) { return bits_key(std::bit_cast<std::uint64_t>(value)); }

Bytes bits_key(std::uint64_t bits) {
    Bytes key(8);
    for (int i = 0; i < 8; ++i) key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    return key;
}

}  // namespace keyrake::testing
