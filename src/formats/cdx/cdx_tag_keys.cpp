#include "formats/cdx/cdx_tag_keys.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <bit>
#include <string_view>
#include <vector>

#include "table_format/key_expression.hpp"

namespace keyrake::cdx {
namespace {

// The one field the expression names, when it is nothing but that field.
const table::Field* bare_field(std::span<const std::uint8_t> expression, const table::TableLayout& table) {
    std::string_view text(reinterpret_cast<const char*>(expression.data()), expression.size());
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (const auto arrow = text.find("->"); arrow != std::string_view::npos) text.remove_prefix(arrow + 2);
    return table.find(text);
}

bool name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string without_dot_aliases(std::span<const std::uint8_t> expression) {
    const std::string text(reinterpret_cast<const char*>(expression.data()), expression.size());
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const bool starts_name = name_char(text[i]) && !(text[i] >= '0' && text[i] <= '9') &&
                                 (i == 0 || (!name_char(text[i - 1]) && text[i - 1] != '.'));
        if (starts_name) {
            std::size_t end = i;
            while (end < text.size() && name_char(text[end])) ++end;
            // A name, a dot and a name: an alias and its field.
            if (end + 1 < text.size() && text[end] == '.' && name_char(text[end + 1]) &&
                !(text[end + 1] >= '0' && text[end + 1] <= '9')) {
                std::size_t after = end + 1;
                while (after < text.size() && name_char(text[after])) ++after;
                if (after == text.size() || text[after] != '.') {
                    i = end + 1;
                    continue;
                }
            }
            out.append(text, i, end - i);
            i = end;
            continue;
        }
        out += text[i++];
    }
    return out;
}

TagKeys tag_keys(std::span<const std::uint8_t> expression, std::uint16_t key_length,
                 const table::TableLayout* table) {
    TagKeys keys;
    if (!table) {
        keys.type = key_type_of(expression, key_length);
        if (keys.type != KeyType::character && key_length == 9) keys.prefix = 1;
        return keys;
    }
    table::KeyExpression compiled;
    const std::string_view text(reinterpret_cast<const char*>(expression.data()), expression.size());
    // A bare DateTime's key is Visual FoxPro's own encoding, which its
    // documentation does not give: guessed, and the check notes it.
    if (!compiled.compile(text, *table).empty() || compiled.type() == table::ValueType::datetime) {
        keys.type = key_type_of(expression, key_length);
        if (keys.type != KeyType::character && key_length == 9) keys.prefix = 1;
        return keys;
    }
    keys.from_table = true;
    std::size_t natural = key_length;
    switch (compiled.type()) {
        case table::ValueType::numeric:
        case table::ValueType::date: {
            const table::Field* field = bare_field(expression, *table);
            keys.type = field && field->type == 'I' ? KeyType::integer : KeyType::number;
            natural = keys.type == KeyType::integer ? 4 : 8;
            break;
        }
        case table::ValueType::datetime:  // decided above
        case table::ValueType::logical:
            keys.logical = true;
            natural = 1;
            break;
        case table::ValueType::character: {
            // Fields are of fixed width: a blank record gives the key's length.
            std::vector<std::uint8_t> blank(table->record_length, ' ');
            compiled.evaluate(blank, 1);
            natural = compiled.text().size();
            break;
        }
    }
    if (key_length == natural + 1) keys.prefix = 1;
    return keys;
}

std::vector<std::uint8_t> compared_key(const TagKeys& keys, std::span<const std::uint8_t> key) {
    const auto value = key.subspan(std::min<std::size_t>(keys.prefix, key.size()));
    double number = 0;
    const bool zeros = std::all_of(value.begin(), value.end(), [](std::uint8_t b) { return b == 0; });
    if (keys.type != KeyType::character && zeros && !value.empty()) {
        // NULL, as a writer that keeps no leading byte stores it: the
        // table's NULL reads as the lowest number.
        number = -std::numeric_limits<double>::infinity();
    } else if (keys.type == KeyType::number && value.size() >= 8) {
        number = ordered_double(value.first<8>());
    } else if (keys.type == KeyType::integer && value.size() >= 4) {
        const std::uint32_t biased = (std::uint32_t{value[0]} << 24) | (std::uint32_t{value[1]} << 16) |
                                     (std::uint32_t{value[2]} << 8) | value[3];
        number = static_cast<double>(static_cast<std::int32_t>(biased - 0x80000000u));
    } else {
        return std::vector<std::uint8_t>(value.begin(), value.end());
    }
    const auto bits = std::bit_cast<std::uint64_t>(number);
    std::vector<std::uint8_t> little(8);
    for (std::size_t i = 0; i < 8; ++i) little[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return little;
}

void TableKeyForm::leaf_entry(std::uint32_t page, std::uint32_t entry, std::uint32_t record,
                              std::span<const std::uint8_t> key) {
    if (keys_.type == KeyType::character && keys_.prefix == 0) {
        next_.leaf_entry(page, entry, record, key);
        return;
    }
    const std::vector<std::uint8_t> compared = compared_key(keys_, key);
    next_.leaf_entry(page, entry, record, compared);
}

void FindingKeyForm::found(const check::Finding& finding) {
    if (keys_.type == KeyType::character && keys_.prefix == 0) {
        next_.found(finding);
        return;
    }
    check::Finding f = finding;
    if (!f.key.empty()) f.key = compared_key(keys_, f.key);
    if (!f.other_key.empty()) f.other_key = compared_key(keys_, f.other_key);
    next_.found(f);
}

}  // namespace keyrake::cdx
