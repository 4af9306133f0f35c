#include "examples.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "sorted_index.hpp"
#include "table_builder.hpp"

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

namespace {

// The staff as the index last saw them, in record order.
const std::vector<std::string> STAFF = {"Quinn", "abbott", "Moreau", "Fischer", "Oduya",
                                        "Keller", "Brandt", "Novak", "Dalton", "Ivers"};

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return s;
}

}  // namespace

Bytes example_staff_index() {
    std::vector<std::uint32_t> order(STAFF.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [](std::uint32_t a, std::uint32_t b) {
        return std::make_pair(upper(STAFF[a]), a) < std::make_pair(upper(STAFF[b]), b);
    });
    const SortedKeys keys{order.size(), [&](std::uint64_t i) { return text_key(upper(STAFF[order[i]]), 10); },
                          [&](std::uint64_t i) { return order[i] + 1; }};
    return build_sorted_index({.key_length = 10, .max_keys = 25, .key_type = 0, .key_record_size = 20,
                               .key_expression = "UPPER(NAME) "},
                              keys, 4);
}

Bytes example_staff_table() {
    TableBuilder t({{.name = "NAME", .type = 'C', .length = 10}, {.name = "DEPT", .type = 'C', .length = 4}});
    const std::vector<std::string> depts = {"OPS", "IT", "HR", "OPS", "IT", "FIN", "OPS", "HR", "IT", "FIN"};
    for (std::size_t i = 0; i < STAFF.size(); ++i) {
        // Record 4 renamed, record 7 deleted, with the index closed.
        t.record({i == 3 ? "Fisher" : STAFF[i], depts[i]}, i == 6);
    }
    t.record({"Yates", "OPS"});
    t.record({"Zhou", "IT"});
    return t.bytes();
}

}  // namespace keyrake::testing
