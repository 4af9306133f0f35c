// Lays out FoxPro compact indexes from their fields, for the tests and the
// fuzzer's seeds: a compound .cdx (the tag directory's header at 0, its one
// leaf at 0x400, then each tag's 1024-byte header and its nodes) or a
// single-tag compact .idx (the header at 0, its nodes after it). Leaves are
// compressed as FoxPro writes them: each key's duplicate bytes with the key
// before it in the leaf and its trailing fill bytes left out; more leaves
// than one get an interior root of their last keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "index_builder.hpp"  // Bytes

namespace keyrake::testing {

struct CdxKeyFields {
    std::string key;  // filled to the key length with the tag's fill byte
    std::uint32_t record = 0;
};

// A leaf's entry table widths, when not the builder's own for the key length.
struct CdxEntryWidths {
    std::uint8_t record_bits, duplicate_bits, trail_bits, entry_bytes;
};

struct CdxTagFields {
    std::string name = "NAME";
    std::uint16_t key_length = 10;
    std::uint8_t options = 0x60;  // compact, compound
    std::string key_expression = "NAME";
    std::string for_expression;
    std::uint16_t descending = 0;
    char fill = ' ';
    std::vector<CdxKeyFields> keys;  // in key order
    std::size_t keys_per_leaf = 0;   // 0: every key in one leaf
    std::optional<CdxEntryWidths> widths;  // of every leaf; none: cdx_leaf_widths()
};

// Where the builder put a tag's parts.
struct CdxTagPlaces {
    std::uint32_t header = 0;
    std::uint32_t root = 0;
    std::vector<std::uint32_t> leaves;
};

class CdxBuilder {
public:
    CdxBuilder& tag(CdxTagFields fields) {
        tags_.push_back(std::move(fields));
        return *this;
    }
    // A compound file of every tag.
    Bytes compound() const;
    // A compact single-tag file of the first tag.
    Bytes single() const;
    // Where compound() (or single()) puts tag i.
    CdxTagPlaces places(std::size_t i, bool single = false) const;

private:
    std::vector<CdxTagFields> tags_;
};

// The entry table widths the builder gives a leaf of keys `key_length` long.
struct CdxLeafWidths {
    std::uint8_t record_bits, count_bits, entry_bytes;
};
CdxLeafWidths cdx_leaf_widths(std::uint16_t key_length);

}  // namespace keyrake::testing
