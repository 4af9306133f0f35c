#include "cdx_builder.hpp"

#include <algorithm>

namespace keyrake::testing {
namespace {

constexpr std::uint32_t NODE = 512;
constexpr std::uint32_t HEADER = 1024;

void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put32be(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void grow(Bytes& b, std::size_t size) {
    if (b.size() < size) b.resize(size, 0);
}

std::string filled(const std::string& key, std::uint16_t length, char fill) {
    std::string k = key.substr(0, length);
    k.resize(length, fill);
    return k;
}

void write_header(Bytes& b, std::uint32_t at, std::uint32_t root, std::uint16_t key_length, std::uint8_t options,
                  const std::string& expression, const std::string& condition, std::uint16_t descending) {
    grow(b, at + HEADER);
    put32(b, at + 0, root);
    put32(b, at + 4, 0);
    put16(b, at + 12, key_length);
    b[at + 14] = options;
    b[at + 15] = 1;
    put16(b, at + 502, descending);
    put16(b, at + 504, static_cast<std::uint32_t>(expression.size() + 1));
    put16(b, at + 506, static_cast<std::uint32_t>(condition.size() + 1));
    put16(b, at + 508, 0);
    put16(b, at + 510, static_cast<std::uint32_t>(expression.size() + 1));
    std::copy(expression.begin(), expression.end(), b.begin() + at + 512);
    std::copy(condition.begin(), condition.end(), b.begin() + at + 512 + expression.size() + 1);
}

void write_leaf(Bytes& b, std::uint32_t at, std::uint16_t attributes, std::uint32_t left, std::uint32_t right,
                std::uint16_t key_length, char fill, const std::vector<CdxKeyFields>& keys,
                std::optional<CdxEntryWidths> widths = std::nullopt) {
    grow(b, at + NODE);
    const CdxLeafWidths own = cdx_leaf_widths(key_length);
    const CdxEntryWidths w = widths.value_or(CdxEntryWidths{own.record_bits, own.count_bits, own.count_bits,
                                                            own.entry_bytes});
    put16(b, at + 0, attributes);
    put16(b, at + 2, static_cast<std::uint32_t>(keys.size()));
    put32(b, at + 4, left);
    put32(b, at + 8, right);
    put32(b, at + 14, static_cast<std::uint32_t>((std::uint64_t{1} << w.record_bits) - 1));
    b[at + 18] = static_cast<std::uint8_t>((1u << w.duplicate_bits) - 1);
    b[at + 19] = static_cast<std::uint8_t>((1u << w.trail_bits) - 1);
    b[at + 20] = w.record_bits;
    b[at + 21] = w.duplicate_bits;
    b[at + 22] = w.trail_bits;
    b[at + 23] = w.entry_bytes;
    std::uint32_t data = NODE;
    std::string before;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string key = filled(keys[i].key, key_length, fill);
        std::uint32_t dup = 0;
        if (i > 0) {
            while (dup < key_length && key[dup] == before[dup]) ++dup;
        }
        std::uint32_t trail = 0;
        while (trail < key_length - dup && key[key_length - 1 - trail] == fill) ++trail;
        const std::uint32_t stored = key_length - dup - trail;
        data -= stored;
        std::copy(key.begin() + dup, key.begin() + dup + stored, b.begin() + at + data);
        const std::uint64_t value = keys[i].record | (std::uint64_t{dup} << w.record_bits) |
                                    (std::uint64_t{trail} << (w.record_bits + w.duplicate_bits));
        for (unsigned k = 0; k < w.entry_bytes; ++k) {
            b[at + 24 + i * w.entry_bytes + k] = static_cast<std::uint8_t>(value >> (8 * k));
        }
        before = key;
    }
    put16(b, at + 12, data - (24 + static_cast<std::uint32_t>(keys.size()) * w.entry_bytes));
}

void write_interior(Bytes& b, std::uint32_t at, std::uint16_t key_length, char fill,
                    const std::vector<CdxKeyFields>& entries, const std::vector<std::uint32_t>& children) {
    grow(b, at + NODE);
    put16(b, at + 0, 1);
    put16(b, at + 2, static_cast<std::uint32_t>(entries.size()));
    put32(b, at + 4, 0xFFFFFFFF);
    put32(b, at + 8, 0xFFFFFFFF);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t e = at + 12 + i * (key_length + 8u);
        const std::string key = filled(entries[i].key, key_length, fill);
        std::copy(key.begin(), key.end(), b.begin() + e);
        put32be(b, e + key_length, entries[i].record);
        put32be(b, e + key_length + 4, children[i]);
    }
}

std::vector<std::vector<CdxKeyFields>> split(const CdxTagFields& tag) {
    std::vector<std::vector<CdxKeyFields>> leaves;
    const std::size_t per = tag.keys_per_leaf == 0 ? std::max<std::size_t>(tag.keys.size(), 1) : tag.keys_per_leaf;
    for (std::size_t i = 0; i < tag.keys.size(); i += per) {
        leaves.emplace_back(tag.keys.begin() + static_cast<std::ptrdiff_t>(i),
                            tag.keys.begin() + static_cast<std::ptrdiff_t>(std::min(i + per, tag.keys.size())));
    }
    if (leaves.empty()) leaves.emplace_back();
    return leaves;
}

// Writes tag `tag` with its header at `at`; returns where the next part may go.
std::uint32_t write_tag(Bytes& b, std::uint32_t at, const CdxTagFields& tag, CdxTagPlaces& places) {
    const auto leaves = split(tag);
    places.header = at;
    std::uint32_t next = at + HEADER;
    for (std::size_t i = 0; i < leaves.size(); ++i) places.leaves.push_back(next + static_cast<std::uint32_t>(i) * NODE);
    next += static_cast<std::uint32_t>(leaves.size()) * NODE;
    const bool one = leaves.size() == 1;
    places.root = one ? places.leaves[0] : next;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const std::uint32_t left = i == 0 ? 0xFFFFFFFF : places.leaves[i - 1];
        const std::uint32_t right = i + 1 == leaves.size() ? 0xFFFFFFFF : places.leaves[i + 1];
        write_leaf(b, places.leaves[i], one ? 3 : 2, left, right, tag.key_length, tag.fill, leaves[i], tag.widths);
    }
    if (!one) {
        std::vector<CdxKeyFields> last;
        for (const auto& leaf : leaves) last.push_back(leaf.back());
        write_interior(b, next, tag.key_length, tag.fill, last, places.leaves);
        next += NODE;
    }
    write_header(b, at, places.root, tag.key_length, tag.options, tag.key_expression, tag.for_expression,
                 tag.descending);
    return next;
}

}  // namespace

CdxLeafWidths cdx_leaf_widths(std::uint16_t key_length) {
    std::uint8_t count_bits = 1;
    while ((1u << count_bits) <= key_length) ++count_bits;
    const unsigned bytes = (2u * count_bits + 16 + 7) / 8;
    return {static_cast<std::uint8_t>(8 * bytes - 2u * count_bits), count_bits, static_cast<std::uint8_t>(bytes)};
}

CdxTagPlaces CdxBuilder::places(std::size_t i, bool single) const {
    Bytes scratch;
    CdxTagPlaces places;
    if (single) {
        write_tag(scratch, 0, tags_.at(0), places);
        return places;
    }
    std::uint32_t at = HEADER + NODE;
    for (std::size_t t = 0; t <= i; ++t) {
        places = {};
        at = write_tag(scratch, at, tags_[t], places);
    }
    return places;
}

Bytes CdxBuilder::single() const {
    Bytes b;
    CdxTagPlaces places;
    CdxTagFields tag = tags_.at(0);
    tag.options = static_cast<std::uint8_t>(tag.options & ~0x40);
    write_tag(b, 0, tag, places);
    return b;
}

Bytes CdxBuilder::compound() const {
    Bytes b;
    std::vector<CdxKeyFields> directory;
    std::uint32_t at = HEADER + NODE;
    for (const CdxTagFields& tag : tags_) {
        CdxTagPlaces places;
        directory.push_back({tag.name, at});
        at = write_tag(b, at, tag, places);
    }
    std::sort(directory.begin(), directory.end(),
              [](const CdxKeyFields& a, const CdxKeyFields& c) { return filled(a.key, 10, ' ') < filled(c.key, 10, ' '); });
    write_header(b, 0, HEADER, 10, 0xE0, "", "", 0);
    write_leaf(b, HEADER, 3, 0xFFFFFFFF, 0xFFFFFFFF, 10, ' ', directory);
    return b;
}

}  // namespace keyrake::testing
