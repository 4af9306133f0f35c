#include "reindex/key_shape.hpp"

namespace keyrake::reindex {

std::string shape_for(bool numeric, std::size_t key_length, KeyShape& shape) {
    if (key_length == 0) return "it gives an empty key";
    const std::size_t entry_size = (key_length + 8 + 3) / 4 * 4;
    const std::size_t max_keys = ENTRY_ROOM / entry_size;
    // A full interior page ends with one more pointer after its entries.
    if (max_keys < 2 || 4 + max_keys * entry_size + 4 > PAGE_SIZE) {
        return "its keys of " + std::to_string(key_length) +
               " bytes are wider than a page can hold two of";
    }
    shape.numeric = numeric;
    shape.key_length = static_cast<std::uint16_t>(key_length);
    shape.entry_size = static_cast<std::uint16_t>(entry_size);
    shape.max_keys = static_cast<std::uint16_t>(max_keys);
    return {};
}

std::string shape_of(const table::KeyExpression& expression, KeyShape& shape) {
    switch (expression.type()) {
    case table::ValueType::numeric:
    case table::ValueType::date: return shape_for(true, NUMERIC_KEY_LENGTH, shape);
    case table::ValueType::logical: return "it gives a logical value, which no index key holds";
    case table::ValueType::datetime: return "it gives a DateTime value, which no index key holds";
    case table::ValueType::character: break;
    }
    return shape_for(false, expression.text().size(), shape);
}

}  // namespace keyrake::reindex
