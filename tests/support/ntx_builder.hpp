// Lays out Clipper .ntx files from their fields, for the tests and the
// fuzzer's seeds: a 1024-byte header, then pages at the byte offsets given.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "index_builder.hpp"  // Bytes

namespace keyrake::testing {

struct NtxHeaderFields {
    std::uint16_t signature = 6;
    std::uint16_t version = 1;
    std::uint32_t root = 0x400;
    std::uint32_t free_page = 0;
    std::uint16_t key_length = 10;
    std::uint16_t key_decimals = 0;
    // Not given: the key length plus 8, and as many items as Clipper puts in
    // a page of that item size (and half of them).
    std::optional<std::uint16_t> item_size, max_items, half_page;
    std::uint8_t unique = 0;
    std::uint8_t descending = 0;
    std::string key_expression = "NAME";
    std::string for_expression;
    std::string tag_name;
};

struct NtxItemFields {
    std::uint32_t child = 0;
    std::uint32_t record = 0;
    std::string key;  // padded with blanks to the key length
};

struct NtxPageFields {
    std::vector<NtxItemFields> items;  // in key order
    std::uint32_t right_child = 0;
    // The count written at byte 0; the number of items when not given.
    std::optional<std::uint16_t> key_count;
    // Which fixed slot holds the item of each place in key order (the rest
    // follow in order); the slots in order when empty.
    std::vector<std::uint16_t> slot_of;
    // Offsets written into the slot table over what the layout gives, by place.
    std::map<std::uint16_t, std::uint16_t> slot_overrides;
};

class NtxBuilder {
public:
    explicit NtxBuilder(NtxHeaderFields header = {}) : header_(std::move(header)) {}

    NtxBuilder& page(std::uint32_t offset, NtxPageFields fields) {
        pages_[offset] = std::move(fields);
        return *this;
    }
    // The file's size, when it should be other than its last page's end.
    NtxBuilder& size(std::size_t bytes) {
        size_ = bytes;
        return *this;
    }

    std::uint16_t item_size() const;
    std::uint16_t max_items() const;
    Bytes bytes() const;

private:
    NtxHeaderFields header_;
    std::map<std::uint32_t, NtxPageFields> pages_;
    std::optional<std::size_t> size_;
};

}  // namespace keyrake::testing
