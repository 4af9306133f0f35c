// Every 32-bit value through the hexadecimal renderer, against the one it
// replaced (too slow for the test suite: some seconds in a Release build).
// Prints the count checked; status 1 at the first difference.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "report_output/render_integer.hpp"
#include "support/hex_reference.hpp"

int main() {
    std::uint64_t checked = 0;
    for (std::uint64_t v = 0; v <= 0xffffffffu; ++v) {
        const auto value = static_cast<std::uint32_t>(v);
        char out[keyrake::HEX32_TEXT_MAX];
        const std::size_t n = keyrake::render_hex(value, out);
        const std::string expected = keyrake::testing::hex_four_lookups(value);
        if (n != expected.size() || std::memcmp(out, expected.data(), n) != 0) {
            std::printf("value %08x: '%.*s', before '%s'\n", value, static_cast<int>(n), out,
                        expected.c_str());
            return 1;
        }
        ++checked;
    }
    std::printf("hex: all %llu values as before\n", static_cast<unsigned long long>(checked));
    return 0;
}
