// An entry's key read again from its page, for the text form: the record
// checks carry long keys as hashes, and a line reads better with the key
// the entry holds. Only the lines shown ask, at most 20 of a kind.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "index_format/index_file.hpp"
#include "index_format/node_page.hpp"

namespace keyrake::check {

class EntryKeys {
public:
    EntryKeys(IndexFile& file, std::uint16_t stride, KeyKind kind, std::uint16_t key_length)
        : file_(file), stride_(stride), kind_(kind), key_length_(key_length) {}

    // The key bytes of entry `entry` of page `page`; none when the page
    // cannot be read or the key does not lie in it.
    std::vector<std::uint8_t> key(std::uint32_t page, std::uint32_t entry) const {
        std::array<std::uint8_t, PAGE_SIZE> bytes;
        if (!file_.read_block(page_offset(page), bytes)) return {};
        const auto key = NodePage(bytes, stride_, kind_).key_bytes(entry, key_length_);
        return key ? std::vector<std::uint8_t>(key->begin(), key->end()) : std::vector<std::uint8_t>{};
    }

private:
    IndexFile& file_;
    std::uint16_t stride_;
    KeyKind kind_;
    std::uint16_t key_length_;
};

}  // namespace keyrake::check
