// The non-compact .idx of FoxBASE and FoxPro 2.0, laid out as Microsoft's
// Visual FoxPro help page "Index File Structure (.idx)" gives it (no file
// of this form was at hand to confirm it on). One 512-byte header:
//
//   0   u32 root node        4   i32 free node list (-1: none)
//   8   u32 end of file     12   u16 key length
//   14  u8 options (1 unique, 8 FOR; the compact bit 0x20 is clear)
//   15  u8 signature
//   16  key expression, 220 bytes, zero-ended
//   236 FOR expression, 220 bytes, zero-ended
//
// then nodes of 512 bytes: u16 attributes (bit 0 root, bit 1 leaf), u16 key
// count, i32 left and right siblings, and from 12 the entries, each the key
// in full and a four-byte number stored big-endian ("normal left-to-right
// format"): in a leaf the record number, else the child node's offset.
// The page leaves the byte order of the header and node head fields unsaid;
// they are read little-endian, as the compact form's are.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "formats/cdx/cdx_header.hpp"
#include "formats/cdx/cdx_node.hpp"

namespace keyrake::cdx {

inline constexpr std::size_t CLASSIC_HEADER_SIZE = 512;
inline constexpr std::size_t CLASSIC_EXPRESSION_SIZE = 220;

namespace classic_offset {
inline constexpr std::size_t root = 0;
inline constexpr std::size_t free_list = 4;
inline constexpr std::size_t end_of_file = 8;
inline constexpr std::size_t key_length = 12;
inline constexpr std::size_t options = 14;
inline constexpr std::size_t signature = 15;
inline constexpr std::size_t key_expression = 16;
inline constexpr std::size_t for_expression = 236;
}  // namespace classic_offset

// An entry is the key and four bytes, all within the node after its 12-byte head.
inline constexpr std::uint16_t CLASSIC_MOST_KEY_LENGTH = CDX_NODE_SIZE - node_offset::interior_entries - 4;

using ClassicHeaderBytes = std::span<const std::uint8_t, CLASSIC_HEADER_SIZE>;

struct ClassicHeader {
    std::uint32_t root;
    std::int32_t free_list;
    std::uint32_t end_of_file;
    std::uint16_t key_length;
    std::uint8_t options;
    std::uint8_t signature;
    std::span<const std::uint8_t> key_expression;  // up to its zero byte
    std::span<const std::uint8_t> for_expression;
};

ClassicHeader decode_classic_header(ClassicHeaderBytes bytes);

// Why these fields cannot be a non-compact header's, or nothing when they
// can: the compact bit set, a key of no bytes or more than a node holds, a
// root that is not a node.
std::optional<std::string_view> classic_header_fault(const ClassicHeader& header);

// True when the options byte marks the compact form: the .idx extension
// covers both forms, and this bit tells them apart.
constexpr bool compact_options(std::uint8_t options) { return (options & option::compact) != 0; }

struct ClassicEntry {
    std::span<const std::uint8_t> key;
    std::uint32_t pointer;  // a leaf's record number, an interior node's child offset
};

// Entries that fit in a node of keys `key_length` long.
constexpr std::uint32_t classic_room(std::uint16_t key_length) {
    return static_cast<std::uint32_t>((CDX_NODE_SIZE - node_offset::interior_entries) / (key_length + 4u));
}

// Entry i of a node, for i below classic_room(key_length).
inline ClassicEntry classic_entry(const CdxNode& node, std::uint32_t i, std::uint16_t key_length) {
    const std::uint8_t* at = node.bytes().data() + node_offset::interior_entries + std::size_t{i} * (key_length + 4u);
    return ClassicEntry{std::span<const std::uint8_t>(at, key_length), get_u32be(at + key_length)};
}

}  // namespace keyrake::cdx
