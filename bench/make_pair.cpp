// Writes a large sound pair for keyrake-check's benchmark: a table of
// RECORDS records and its index, built bottom up with full pages, the keys
// in another order than the records:
//   make_pair char|numeric RECORDS INDEX TABLE
// char: CODE C(10), ten base-36 digits; numeric: AMOUNT N(12,2).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support/sorted_index.hpp"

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

bool write(const char* path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (out.flush()) return true;
    std::perror(path);
    return false;
}

void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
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

    // dBASE III: a 32-byte prefix, one field descriptor, 0x0D, the records, 0x1A.
    const std::uint32_t width = numeric ? 12 : 10;
    const std::uint32_t header = 32 + 32 + 1, record = 1 + width;
    Bytes table(header, 0);
    table[0] = 0x03;
    table[4] = static_cast<std::uint8_t>(n);
    table[5] = static_cast<std::uint8_t>(n >> 8);
    table[6] = static_cast<std::uint8_t>(n >> 16);
    table[7] = static_cast<std::uint8_t>(n >> 24);
    put16(table, 8, header);
    put16(table, 10, record);
    std::memcpy(&table[32], numeric ? "AMOUNT" : "CODE", numeric ? 6 : 4);
    table[32 + 11] = numeric ? 'N' : 'C';
    table[32 + 16] = static_cast<std::uint8_t>(width);
    table[32 + 17] = numeric ? 2 : 0;
    table[header - 1] = 0x0D;
    table.reserve(header + n * record + 1);
    for (std::uint64_t r = 0; r < n; ++r) {
        const std::uint64_t i = r * back % n;  // the key of record r + 1
        const std::string value = numeric ? amount(i) : code(i);
        table.push_back(' ');
        table.insert(table.end(), value.begin(), value.end());
    }
    table.push_back(0x1A);
    return write(argv[3], index) && write(argv[4], table) ? 0 : 1;
}
