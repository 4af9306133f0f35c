// What a tag's keys are, decided once before its walk: the key type (and
// so the fill byte of its trailing counts), a nullable field's leading byte,
// and the form TableCheck compares: numbers as the 8-byte little-endian
// double, character and logical keys as their bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/cdx/cdx_keys.hpp"
#include "index_check/check_walk.hpp"
#include "table_format/table_header.hpp"

namespace keyrake::cdx {

struct TagKeys {
    KeyType type = KeyType::character;
    bool logical = false;        // T or F: the table's value is compared as text
    std::uint16_t prefix = 0;    // a nullable field's leading byte: 1, else 0
    bool from_table = false;     // decided from the table's fields, not guessed
};

// The expression with Visual FoxPro's `alias.field` written `field`: the
// check reads one table, whatever its alias. `.AND.`, `.T.` and the like,
// and numbers, stay as they are.
std::string without_dot_aliases(std::span<const std::uint8_t> expression);

// From the expression against the table's fields when there is a table,
// else from the expression and key length alone.
TagKeys tag_keys(std::span<const std::uint8_t> expression, std::uint16_t key_length,
                 const table::TableLayout* table);

// Passes each leaf entry on to the record checks in the form they compare.
class TableKeyForm final : public check::LeafEntries {
public:
    TableKeyForm(const TagKeys& keys, check::LeafEntries& next) : keys_(keys), next_(next) {}
    void leaf_entry(std::uint32_t page, std::uint32_t entry, std::uint32_t record,
                    std::span<const std::uint8_t> key) override;

private:
    TagKeys keys_;
    check::LeafEntries& next_;
};

// Passes the walk's findings on with their keys in the form the text and
// JSON forms read numbers in (the 8-byte little-endian double), as the
// record checks' findings already hold them.
class FindingKeyForm final : public check::FindingSink {
public:
    FindingKeyForm(const TagKeys& keys, check::FindingSink& next) : keys_(keys), next_(next) {}
    void found(const check::Finding& finding) override;

private:
    TagKeys keys_;
    check::FindingSink& next_;
};

// The key as the record checks compare it: a number's 8-byte little-endian
// double, else the bytes past a nullable field's leading byte.
std::vector<std::uint8_t> compared_key(const TagKeys& keys, std::span<const std::uint8_t> key);

}  // namespace keyrake::cdx
