// Writes a large sound pair for keyrake-check's benchmark: a table of
// RECORDS records and its index, built bottom up with full pages, the keys
// in another order than the records:
//   make_pair char|numeric RECORDS INDEX TABLE
// char: CODE C(10), ten base-36 digits; numeric: AMOUNT N(12,2).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/sorted_index.hpp"
#include "table_writer.hpp"

namespace {

using keyrake::testing::Bytes;

// Key i (ascending) belongs to record perm(i); the table needs the inverse.
constexpr std::uint64_t STEP = 40503;

std::uint64_t inverse_of(std::uint64_t a, std::uint64_t n) {
    std::int64_t t = 0, t1 = 1, r = static_cast<std::int64_t>(n), r1 = static_cast<std::int64_t>(a % n);
    while (r1 != 0) {
        const std::int64_t q = r / r1;
        std::int64_t x = t - q * t1;
        t = t1;
        t1 = x;
        x = r - q * r1;
        r = r1;
        r1 = x;
    }
    return static_cast<std::uint64_t>(t < 0 ? t + static_cast<std::int64_t>(n) : t);
}

std::uint64_t gcd(std::uint64_t a, std::uint64_t b) { return b == 0 ? a : gcd(b, a % b); }

std::string code(std::uint64_t i) {
    static const char DIGITS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string key(10, '0');
    for (int at = 9; at >= 0 && i > 0; --at, i /= 36) key[static_cast<std::size_t>(at)] = DIGITS[i % 36];
    return key;
}

// Amounts with two decimals, ascending, as the text the table holds.
std::string amount(std::uint64_t i) {
    char text[32];
    std::snprintf(text, sizeof text, "%12.2f", static_cast<double>(i * 7 + i % 5) / 100.0);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::strcmp(argv[1], "char") != 0 && std::strcmp(argv[1], "numeric") != 0)) {
        std::fprintf(stderr, "usage: make_pair char|numeric RECORDS INDEX TABLE\n");
        return 2;
    }
    const bool numeric = std::strcmp(argv[1], "numeric") == 0;
    const std::uint64_t n = std::strtoull(argv[2], nullptr, 10);
    std::uint64_t step = STEP;
    while (gcd(step, n) != 1) ++step;
    const std::uint64_t back = inverse_of(step, n);

    const keyrake::testing::SortedKeys keys{
        n,
        [&](std::uint64_t i) {
            return numeric ? keyrake::testing::number_key(std::strtod(amount(i).c_str(), nullptr))
                           : keyrake::testing::text_key(code(i), 10);
        },
        [&](std::uint64_t i) { return static_cast<std::uint32_t>(i * step % n + 1); }};
    const unsigned per_page = numeric ? 31 : 25;
    const Bytes index = keyrake::testing::build_sorted_index(
        {.key_length = static_cast<std::uint16_t>(numeric ? 8 : 10),
         .max_keys = static_cast<std::uint16_t>(per_page),
         .key_type = static_cast<std::uint16_t>(numeric ? 1 : 0),
         .key_record_size = numeric ? 16u : 20u,
         .key_expression = numeric ? "AMOUNT" : "CODE"},
        keys, per_page);

    const keyrake::bench::Bytes table = keyrake::bench::one_field_table(
        {numeric ? "AMOUNT" : "CODE", numeric ? 'N' : 'C', static_cast<std::uint8_t>(numeric ? 12 : 10),
         static_cast<std::uint8_t>(numeric ? 2 : 0)},
        n, [&](std::uint64_t r) {
            const std::uint64_t i = r * back % n;  // the key of record r + 1
            return numeric ? amount(i) : code(i);
        });
    return keyrake::bench::write_file(argv[3], index) && keyrake::bench::write_file(argv[4], table) ? 0 : 1;
}
