#include "examples.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "sorted_index.hpp"

namespace keyrake::testing {

Bytes example_orders_index() {
    // Amounts in cents, in key order, as a small order book might hold them.
    std::vector<double> amounts;
    for (int i = 0; i < 60; ++i) amounts.push_back(((i * 7919) % 100000) / 100.0 + i * 13.25);
    std::sort(amounts.begin(), amounts.end());
    const SortedKeys keys{amounts.size(),
                          [&](std::uint64_t i) { return number_key(amounts[i]); },
                          [](std::uint64_t i) { return static_cast<std::uint32_t>((i * 37) % 60 + 1); }};
    return build_sorted_index({.key_length = 8, .max_keys = 31, .key_type = 1, .key_record_size = 16,
                               .key_expression = "AMOUNT "},
                              keys, 4);
}

Bytes example_names_index() {
    const std::vector<std::string> names = {
        "ABERNATHY", "BALDWIN", "CASTILLO", "DUBOIS", "ESPOSITO", "FITZGERALD", "GALLAGHER",
        "HOLLOWAY", "IVANOV", "JOHANSSON", "KOWALSKI", "LINDQVIST", "MACPHERSON", "NAKAMURA",
        "OKONKWO", "PETROVIC", "QUINTERO", "RASMUSSEN", "SCHNEIDER", "TANAKA", "UNDERWOOD",
        "VASQUEZ", "WOJCIK", "XAVIER", "YAMAMOTO", "ZIMMERMANN"};
    const SortedKeys keys{names.size(), [&](std::uint64_t i) { return text_key(names[i], 15); },
                          [](std::uint64_t i) { return static_cast<std::uint32_t>((i * 11) % 26 + 1); }};
    return build_sorted_index({.key_length = 15, .max_keys = 21, .key_type = 0, .key_record_size = 24,
                               .key_expression = "UPPER(LASTNAME) "},
                              keys, 6);
}

}  // namespace keyrake::testing
