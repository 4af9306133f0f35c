// %lx and %x: the renderer against the one it replaced (four lookups for
// every value) and against printf's %x, on every value below 2^24, around
// every power of two, and on a stride through all 2^32. bench/hex_sweep
// checks every 32-bit value.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "report_output/render_integer.hpp"
#include "support/hex_reference.hpp"

namespace keyrake {
namespace {

std::string rendered(std::uint32_t value) {
    char out[HEX32_TEXT_MAX];
    return std::string(out, render_hex(value, out));
}

bool as_before(std::uint32_t value) { return rendered(value) == testing::hex_four_lookups(value); }

TEST(Hex, MatchesPrintfAtEveryLengthAndItsEdges) {
    for (int bits = 0; bits <= 32; ++bits) {
        const std::uint64_t p = std::uint64_t{1} << bits;
        for (const std::uint64_t v : {p - 1, p, p + 1, p | (p >> 1), (p - 1) & 0xa5a5a5a5u}) {
            if (v > 0xffffffffu) continue;
            char expected[16];
            std::snprintf(expected, sizeof expected, "%x", static_cast<unsigned>(v));
            EXPECT_EQ(rendered(static_cast<std::uint32_t>(v)), expected);
        }
    }
}

TEST(Hex, EveryValueBelowTwoToTheTwentyFourIsAsBefore) {
    for (std::uint32_t v = 0; v < (1u << 24); ++v) ASSERT_TRUE(as_before(v)) << std::hex << v;
}

TEST(Hex, AStrideThroughAllValuesIsAsBefore) {
    for (std::uint64_t v = 0; v <= 0xffffffffu; v += 4093) {
        ASSERT_TRUE(as_before(static_cast<std::uint32_t>(v))) << std::hex << v;
    }
    EXPECT_TRUE(as_before(0xffffffffu));
}

}  // namespace
}  // namespace keyrake
