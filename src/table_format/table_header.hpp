// The header of a dBASE table (.dbf), as dBASE III, IV and 5, FoxBASE and
// Clipper write it: a 32-byte prefix, then 32-byte field descriptors up to
// a 0x0D byte, then the records, each a deletion flag and the fields in
// descriptor order.
//
//   prefix:      +0 version (u8)  +4 record count (u32)  +8 header length (u16)
//                +10 record length (u16)
//   descriptor:  +0 name (11 bytes, zero-padded)  +11 type  +16 length (u8)
//                +17 decimals (u8; for a Clipper character field, the high
//                byte of its length)
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keyrake::table {

inline constexpr std::size_t PREFIX_SIZE = 32;
inline constexpr std::size_t DESCRIPTOR_SIZE = 32;
inline constexpr std::uint8_t DESCRIPTORS_END = 0x0D;
inline constexpr std::uint8_t DELETED_FLAG = '*';

namespace table_offset {
inline constexpr std::size_t version = 0;
inline constexpr std::size_t record_count = 4;
inline constexpr std::size_t header_length = 8;
inline constexpr std::size_t record_length = 10;
inline constexpr std::size_t code_page = 29;
}  // namespace table_offset

namespace descriptor_offset {
inline constexpr std::size_t name = 0;
inline constexpr std::size_t name_size = 11;
inline constexpr std::size_t type = 11;
inline constexpr std::size_t length = 16;
inline constexpr std::size_t decimals = 17;
inline constexpr std::size_t flags = 18;  // Visual FoxPro: 0x02 the field may be NULL
}  // namespace descriptor_offset

struct Field {
    std::string name;        // as stored, up to its first zero byte
    char type = 0;           // 'C', 'N', 'F', 'D', 'L', ...
    std::uint32_t offset = 0;  // from the record's start (the flag is byte 0)
    std::uint32_t length = 0;
    std::uint8_t decimals = 0;
    std::uint8_t flags = 0;
    // Visual FoxPro: the field's bit in the record's _NullFlags field, set
    // when it holds NULL; -1 for a field that cannot be NULL.
    int null_bit = -1;
};

struct TableLayout {
    std::uint8_t version = 0;
    std::uint8_t code_page = 0;  // the language driver byte: 0x03 for Windows-1252
    std::uint32_t claimed_records = 0;
    std::uint16_t header_length = 0;
    std::uint16_t record_length = 0;
    std::vector<Field> fields;
    // Visual FoxPro's _NullFlags field, by its place in `fields`; -1 for none.
    int null_flags = -1;

    // The offset of record `number` (from 1) in the file.
    std::uint64_t record_offset(std::uint32_t number) const {
        return header_length + static_cast<std::uint64_t>(number - 1) * record_length;
    }
    // A Visual FoxPro table in Windows-1252, whose UPPER() and LOWER() change
    // the case of that code page's letters too.
    bool ansi_case() const { return (version == 0x30 || version == 0x31 || version == 0x32) && code_page == 0x03; }
    // The field named `name`, in any case, or nullptr.
    const Field* find(std::string_view name) const;
};

// Decodes the prefix; the reason it is not a table's, or "" when it is.
std::string decode_prefix(std::span<const std::uint8_t, PREFIX_SIZE> prefix, TableLayout& layout);

// Decodes the field descriptors from `header` (the file's first
// header_length bytes, or fewer when the file ends sooner); the reason they
// do not describe the records, or "" when they do.
std::string decode_fields(std::span<const std::uint8_t> header, TableLayout& layout);

}  // namespace keyrake::table
