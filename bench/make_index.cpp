// Writes a large well-formed index for the benchmarks, built bottom up with
// full pages: make_index char|numeric MEBIBYTES PATH
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support/sorted_index.hpp"

using keyrake::testing::Bytes;

namespace {

// Ten-character keys in ascending order: a base-36 counter.
Bytes text_key_of(std::uint64_t i) {
    static const char DIGITS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    Bytes key(10, '0');
    for (int at = 9; at >= 0 && i > 0; --at, i /= 36) key[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(DIGITS[i % 36]);
    return key;
}

// Amounts with two decimals, ascending, spread over many magnitudes the
// way prices and totals are.
Bytes number_key_of(std::uint64_t i) {
    const double cents = static_cast<double>(i) * 7.0 + static_cast<double>((i * 2654435761u) % 7);
    return keyrake::testing::number_key(cents / 100.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "char") != 0 && std::strcmp(argv[1], "numeric") != 0)) {
        std::fprintf(stderr, "usage: make_index char|numeric MEBIBYTES PATH\n");
        return 2;
    }
    const bool numeric = std::strcmp(argv[1], "numeric") == 0;
    const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10) << 20;
    // Full pages: 25 keys of 20 bytes, or 31 of 16; about one inner page
    // per 26 or 32 leaves.
    const unsigned per_page = numeric ? 31 : 25;
    const std::uint64_t leaves = (bytes / 512) * per_page / (per_page + 1);
    keyrake::testing::SortedKeys keys{
        leaves * per_page, numeric ? number_key_of : text_key_of,
        [](std::uint64_t i) { return static_cast<std::uint32_t>((i * 40503u) % 1000003u + 1); }};
    keyrake::testing::HeaderFields header{
        .key_length = static_cast<std::uint16_t>(numeric ? 8 : 10),
        .max_keys = static_cast<std::uint16_t>(numeric ? 31 : 25),
        .key_type = static_cast<std::uint16_t>(numeric ? 1 : 0),
        .key_record_size = numeric ? 16u : 20u,
        .key_expression = numeric ? "AMOUNT " : "CODE "};
    const Bytes index = keyrake::testing::build_sorted_index(header, keys, per_page);
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(index.data()), static_cast<std::streamsize>(index.size()));
    if (!out.flush()) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
