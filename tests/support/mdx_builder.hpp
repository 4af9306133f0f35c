// Lays out a dBASE IV .mdx in code: the file header, the tag table with
// each tag's threads, tag headers and blocks of 1024 bytes (two pages),
// every field at its offset, so that a test says what a file holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/index_builder.hpp"

namespace keyrake::testing {

struct MdxTagFields {
    std::string name;
    std::uint32_t header_page;
    std::uint32_t root;
    std::uint8_t key_type = 'C';
    std::uint16_t key_length = 10;
    std::uint8_t key_format = 0x10;
    std::string expression = "NAME";
    std::uint8_t left = 0, right = 0, back = 0;
    std::uint16_t max_keys = 0;  // 0: as many as fit
};

struct MdxItemFields {
    std::uint32_t pointer;       // record in a leaf, child page in a branch
    std::vector<std::uint8_t> key;
};

inline std::vector<std::uint8_t> padded_key(const std::string& text, std::size_t length) {
    std::vector<std::uint8_t> key(length, ' ');
    for (std::size_t i = 0; i < text.size() && i < length; ++i) key[i] = static_cast<std::uint8_t>(text[i]);
    return key;
}

// dBASE IV's BCD of a decimal text such as "-12.5", with `count` in byte 1.
inline std::vector<std::uint8_t> bcd_key(const std::string& text, std::uint8_t count) {
    std::vector<std::uint8_t> key(12, 0);
    bool negative = !text.empty() && text[0] == '-';
    std::string digits;
    int point = 0;
    bool seen_point = false;
    for (char c : text) {
        if (c == '.') seen_point = true;
        if (c < '0' || c > '9') continue;
        if (digits.empty() && c == '0' && !seen_point) continue;
        if (digits.empty() && c == '0' && seen_point) {
            --point;
            continue;
        }
        digits += c;
        if (!seen_point) ++point;
    }
    key[0] = static_cast<std::uint8_t>(0x34 + point);
    key[1] = static_cast<std::uint8_t>((count << 2) | 1 | (negative ? 0x80 : 0));
    for (std::size_t i = 0; i < digits.size() && i < 20; ++i) {
        const auto d = static_cast<std::uint8_t>(digits[i] - '0');
        key[2 + i / 2] = static_cast<std::uint8_t>(key[2 + i / 2] | (i % 2 == 0 ? d << 4 : d));
    }
    return key;
}

class MdxBuilder {
public:
    explicit MdxBuilder(std::vector<MdxTagFields> tags, std::string table = "PEOPLE") : tags_(std::move(tags)) {
        grow(4);
        bytes_[0] = 2;
        put_text(4, table, 16);
        put16(20, 2);
        put16(22, 1024);
        bytes_[24] = 1;
        bytes_[25] = 48;
        bytes_[26] = 32;
        put16(28, static_cast<std::uint16_t>(tags_.size()));
        for (std::size_t i = 0; i < tags_.size(); ++i) {
            const MdxTagFields& t = tags_[i];
            const std::size_t at = 544 + 32 * i;
            put32(at, t.header_page);
            put_text(at + 4, t.name, 11);
            bytes_[at + 15] = t.key_format;
            bytes_[at + 16] = t.left;
            bytes_[at + 17] = t.right;
            bytes_[at + 18] = t.back;
            bytes_[at + 19] = 2;
            bytes_[at + 20] = t.key_type;
            tag_header(t);
        }
    }

    // A block at `page`: a leaf when `last_child` is 0.
    MdxBuilder& block(std::uint32_t page, std::size_t tag, std::vector<MdxItemFields> items,
                      std::uint32_t last_child = 0, std::optional<std::uint32_t> count = std::nullopt) {
        grow(page + 2);
        const std::size_t at = std::size_t{page} * 512;
        const std::size_t item = item_length(tags_[tag]);
        put32(at, count ? *count : static_cast<std::uint32_t>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            put32(at + 8 + i * item, items[i].pointer);
            for (std::size_t k = 0; k < items[i].key.size(); ++k) bytes_[at + 12 + i * item + k] = items[i].key[k];
        }
        put32(at + 8 + items.size() * item, last_child);
        put32(32, static_cast<std::uint32_t>(bytes_.size() / 512));
        return *this;
    }

    Bytes bytes() const { return bytes_; }

private:
    static std::size_t item_length(const MdxTagFields& t) { return (t.key_length + 4u + 3u) / 4u * 4u; }

    void tag_header(const MdxTagFields& t) {
        grow(t.header_page + 2);
        const std::size_t at = std::size_t{t.header_page} * 512;
        put32(at, t.root);
        put32(at + 4, 2);
        bytes_[at + 8] = t.key_format;
        bytes_[at + 9] = t.key_type;
        put16(at + 12, t.key_length);
        const auto item = static_cast<std::uint16_t>(item_length(t));
        put16(at + 14, t.max_keys != 0 ? t.max_keys : static_cast<std::uint16_t>((1024 - 12) / item));
        put16(at + 18, item);
        bytes_[at + 23] = (t.key_format & 0x40) != 0 ? 1 : 0;
        put_text(at + 24, t.expression, 220);
        put32(at + 248, t.root);
        put32(at + 252, t.root);
    }
    void grow(std::size_t pages) {
        if (bytes_.size() < pages * 512) bytes_.resize(pages * 512, 0);
    }
    void put16(std::size_t at, std::uint16_t v) {
        bytes_[at] = static_cast<std::uint8_t>(v);
        bytes_[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void put32(std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void put_text(std::size_t at, const std::string& text, std::size_t most) {
        for (std::size_t i = 0; i < text.size() && i < most; ++i) bytes_[at + i] = static_cast<std::uint8_t>(text[i]);
    }

    std::vector<MdxTagFields> tags_;
    Bytes bytes_;
};

}  // namespace keyrake::testing
