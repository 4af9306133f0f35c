// What the benchmarks' pair makers share: little-endian stores into a
// file's bytes, the values of CODE C(10) in another order than the records,
// the dBASE III table of one field, and the writing of each file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace keyrake::bench {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put_text(Bytes& b, std::size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// CODE of each record in turn, "K" and nine digits: a permutation of the
// record numbers (7919 is prime to 10^k), so that key order is not record
// order.
inline std::vector<std::string> permuted_codes(std::uint32_t records) {
    std::vector<std::string> codes(records);
    for (std::uint32_t r = 0; r < records; ++r) {
        char code[16];
        std::snprintf(code, sizeof code, "K%09llu",
                      static_cast<unsigned long long>((std::uint64_t{r} * 7919u) % records));
        codes[r] = code;
    }
    return codes;
}

struct TableField {
    std::string name;
    char type;  // 'C' or 'N'
    std::uint8_t width;
    std::uint8_t decimals = 0;
};

// A dBASE III table of one field: a 32-byte prefix, the field's descriptor,
// 0x0D, the records (value_of(r) the text of record r + 1, `width` bytes),
// 0x1A.
template <typename ValueOf>
Bytes one_field_table(const TableField& field, std::uint64_t records, ValueOf value_of) {
    const std::uint32_t header = 32 + 32 + 1, record = 1 + field.width;
    Bytes table(header, 0);
    table[0] = 0x03;
    put32(table, 4, static_cast<std::uint32_t>(records));
    put16(table, 8, header);
    put16(table, 10, record);
    put_text(table, 32, field.name);
    table[32 + 11] = static_cast<std::uint8_t>(field.type);
    table[32 + 16] = field.width;
    table[32 + 17] = field.decimals;
    table[header - 1] = 0x0D;
    table.reserve(header + records * record + 1);
    for (std::uint64_t r = 0; r < records; ++r) {
        const std::string value = value_of(r);
        table.push_back(' ');
        table.insert(table.end(), value.begin(), value.end());
    }
    table.push_back(0x1A);
    return table;
}

// The bytes to `path`; false, with the reason on standard error, when
// they could not all be written.
inline bool write_file(const char* path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (out.flush()) return true;
    std::perror(path);
    return false;
}

}  // namespace keyrake::bench
