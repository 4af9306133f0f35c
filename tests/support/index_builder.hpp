// Lays out index files from their fields, for tests, the fuzzer's seeds and
// the benchmarks: a header page, then node pages at their page numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keyrake::testing {

using Bytes = std::vector<std::uint8_t>;

struct HeaderFields {
    std::uint32_t root_page = 1;
    std::uint32_t total_pages = 2;
    std::uint16_t key_length = 8;
    std::uint16_t max_keys = 31;
    std::uint16_t key_type = 1;
    std::uint32_t key_record_size = 16;
    std::uint8_t unique_flag = 0;
    // Written from byte 24 and ended by a zero byte when it leaves room for
    // one: 488 bytes fill the area with no zero byte.
    std::string key_expression = "AMOUNT";
};

struct EntryFields {
    std::uint32_t left_page = 0;
    std::uint32_t record_number = 0;
    Bytes key;  // written from the entry's byte 8
};

struct PageFields {
    std::vector<EntryFields> entries;
    std::uint32_t right_page = 0;
    // The count written at byte 0; the number of entries when not given.
    std::optional<std::uint32_t> key_count;
};

class IndexBuilder {
public:
    explicit IndexBuilder(const HeaderFields& header);

    // Lays out a node page at the header's stride, growing the file to hold
    // it. The entries and trailing pointer must fit in the page.
    IndexBuilder& page(std::uint32_t number, const PageFields& fields);
    // Writes bytes at an absolute offset, growing the file as needed.
    IndexBuilder& poke(std::uint64_t offset, const Bytes& bytes);
    IndexBuilder& poke_u32(std::uint64_t offset, std::uint32_t value);
    // Cuts or pads the file to exactly `size` bytes.
    IndexBuilder& resize(std::uint64_t size);

    const Bytes& bytes() const { return bytes_; }
    std::uint16_t stride() const { return stride_; }

private:
    Bytes bytes_;
    std::uint16_t stride_;
};

// A character key: `text` padded with spaces to `length` bytes.
Bytes text_key(const std::string& text, std::size_t length);
// A numeric key: the little-endian bytes of a binary64 value.
Bytes number_key(double value);
Bytes bits_key(std::uint64_t bits);

}  // namespace keyrake::testing
