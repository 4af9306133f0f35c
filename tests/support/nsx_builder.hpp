// Lays out SIx .nsx files from their fields, for the tests and the fuzzer's
// seeds: the root header with its tag list, tag header pages, and branch and
// leaf pages at the byte offsets given. Leaf keys are given whole and coded
// as a writer codes them: the bytes shared with the key before, then the
// rest raw, run-length coded, or nothing for a whole copy.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "index_builder.hpp"  // Bytes

namespace keyrake::testing {

struct NsxTagFields {
    std::string name = "TAG1";
    std::uint32_t header = 0x400;  // where the tag header page lies
    std::uint32_t root = 0x800;
    std::uint16_t key_type = 0x0400;
    std::uint16_t key_size = 10;
    std::uint16_t unique = 0;
    std::uint16_t descend = 0;
    std::string key_expression = "NAME";
    std::string for_expression;
    std::uint8_t signature = 'i';
};

struct NsxKey {
    std::uint32_t record = 0;
    std::string key;  // padded to the key size with the tag's fill byte
    std::uint32_t child = 0;  // branch entries only
};

struct NsxPageFields {
    bool leaf = true;
    bool root = false;
    std::vector<NsxKey> keys;
    std::uint32_t lower_child = 0;  // branch pages
    // Leaves: the key before the leaf's first (none for the first leaf).
    std::optional<std::string> key_before;
    std::uint8_t record_width = 2;  // leaves; branches write 4
    // Written over what the layout gives, when set.
    std::optional<std::uint8_t> flags;
    std::optional<std::uint16_t> key_count;
    std::optional<std::uint16_t> free_area;
    // Bytes written over the page's own at their offsets, last.
    std::map<std::uint16_t, std::uint8_t> patch;
};

class NsxBuilder {
public:
    NsxBuilder& tag(NsxTagFields fields) {
        tags_.push_back(std::move(fields));
        return *this;
    }
    // A page of the tag last added.
    NsxBuilder& page(std::uint32_t offset, NsxPageFields fields) {
        pages_[offset] = {tags_.size() - 1, std::move(fields)};
        return *this;
    }
    NsxBuilder& file_size(std::uint32_t bytes) {
        file_size_ = bytes;
        return *this;
    }
    NsxBuilder& free_page(std::uint32_t offset) {
        free_page_ = offset;
        return *this;
    }
    Bytes bytes() const;

private:
    std::vector<NsxTagFields> tags_;
    std::map<std::uint32_t, std::pair<std::size_t, NsxPageFields>> pages_;
    std::optional<std::uint32_t> file_size_;
    std::uint32_t free_page_ = 0xFFFFFFFF;  // none
};

// Tag NAME (key size 6) three levels deep: a root branch over two
// branches over two leaves each, seven keys. The first
// leaf under the second branch (0x1c00) starts from the root's key, JONES,
// two levels up: it is the key before that leaf.
Bytes three_level_nsx();

// The 8 bytes of an ordered big-endian double: the key of a number, or of
// a date as its Julian day.
std::string ordered_double_key(double value);
// The Julian day of a date given as YYYYMMDD.
double julian_day(std::uint32_t yyyymmdd);

}  // namespace keyrake::testing
