// Lays out a non-compact .idx (FoxBASE, FoxPro 2.0) from its fields: a
// 512-byte header, then 512-byte nodes, each entry the key and a big-endian
// four-byte pointer (record number in a leaf, child offset above).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index_builder.hpp"  // Bytes

namespace keyrake::testing {

struct ClassicEntrySpec {
    std::string key;         // padded with blanks (or cut) to the key length
    std::uint32_t pointer;   // record number or child offset
};

struct ClassicNodeLayout {
    std::uint16_t attributes;  // bit 0 root, bit 1 leaf
    std::uint32_t left = 0xFFFFFFFF, right = 0xFFFFFFFF;
    std::vector<ClassicEntrySpec> entries;
    std::uint16_t key_count_override = 0;  // when set, stored instead of the entries' count
};

struct ClassicIdxLayout {
    std::uint16_t key_length = 6;
    std::uint8_t options = 0;
    std::uint8_t signature = 0;
    std::int32_t free_list = -1;
    std::string key_expression = "NAME";
    std::string for_expression;
    std::uint32_t root = 512;  // byte offset; nodes follow the header in order
    std::vector<ClassicNodeLayout> nodes;

    Bytes build() const;
};

}  // namespace keyrake::testing
