// A FoxPro compact index's tag header: 1024 bytes, 512 of fields and 512 of
// expression pool. A compound .cdx starts with one such header, the tag
// directory, whose tree lists the tags by name; each entry's record number
// is the byte offset of that tag's own header. A compact .idx is one tag,
// its header at offset 0. Nodes are 512 bytes, named by byte offsets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace keyrake::cdx {

inline constexpr std::size_t CDX_NODE_SIZE = 512;
inline constexpr std::size_t CDX_HEADER_SIZE = 1024;
inline constexpr std::size_t POOL_OFFSET = 512;
inline constexpr std::size_t POOL_SIZE = 512;
// A leaf's entries start after its 24-byte head, so a key is at most this long.
inline constexpr std::uint16_t MOST_KEY_LENGTH = CDX_NODE_SIZE - 24 - 1;
// The tag directory's keys: tag names, ten bytes, blank-filled.
inline constexpr std::uint16_t TAG_NAME_LENGTH = 10;

using CdxHeaderBytes = std::span<const std::uint8_t, CDX_HEADER_SIZE>;

namespace header_offset {
inline constexpr std::size_t root = 0;
inline constexpr std::size_t free_list = 4;
inline constexpr std::size_t version = 8;
inline constexpr std::size_t key_length = 12;
inline constexpr std::size_t options = 14;
inline constexpr std::size_t signature = 15;
inline constexpr std::size_t descending = 502;
inline constexpr std::size_t for_position = 504;
inline constexpr std::size_t for_length = 506;
inline constexpr std::size_t key_position = 508;
inline constexpr std::size_t key_length_in_pool = 510;
}  // namespace header_offset

namespace option {
inline constexpr std::uint8_t unique = 0x01;
inline constexpr std::uint8_t nullable = 0x02;
inline constexpr std::uint8_t candidate = 0x04;
inline constexpr std::uint8_t has_for = 0x08;
inline constexpr std::uint8_t compact = 0x20;
inline constexpr std::uint8_t compound = 0x40;
inline constexpr std::uint8_t structure = 0x80;
}  // namespace option

struct CdxHeader {
    std::uint32_t root;       // byte offset of the root node
    std::int32_t free_list;   // byte offset of the first free node; 0 or -1 for none
    std::uint32_t version;    // a counter some writers keep
    std::uint16_t key_length;
    std::uint8_t options;
    std::uint8_t signature;
    std::uint16_t descending;
    std::uint16_t for_position, for_length;  // in the pool; lengths count the zero byte
    std::uint16_t key_position, key_length_in_pool;
    std::span<const std::uint8_t, POOL_SIZE> pool;

    bool unique() const { return (options & option::unique) != 0; }
    bool compound() const { return (options & option::compound) != 0; }
    // The key and FOR expressions: the pool's text at each position, up to a
    // zero byte, its length or the pool's end, whichever comes first.
    std::span<const std::uint8_t> key_expression() const { return pool_text(key_position, key_length_in_pool); }
    std::span<const std::uint8_t> for_expression() const { return pool_text(for_position, for_length); }

private:
    std::span<const std::uint8_t> pool_text(std::uint16_t position, std::uint16_t length) const;
};

CdxHeader decode_header(CdxHeaderBytes bytes);

// Why these fields cannot be a compact tag header's, or nothing when they
// can: a key of no bytes or more than a leaf holds, no compact bit, a root
// that is not a node.
std::optional<std::string_view> header_fault(const CdxHeader& header);

}  // namespace keyrake::cdx
