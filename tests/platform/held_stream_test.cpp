// A stream held in memory: held whole up to its limit, byte for byte, and
// refused one byte past it; a failed read holds nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/held_stream.hpp"

namespace keyrake::platform {
namespace {

// Not a power of two, so that the doubling of the room meets the limit
// part way.
constexpr std::size_t LIMIT = 200 * 1024 + 3;

std::uint8_t byte_at(std::size_t i) { return static_cast<std::uint8_t>(i % 251); }

// `size` bytes in reads of at most `chunk`, then the end of the stream, or
// a failed read once `fail_at` bytes have been given.
struct Stream {
    std::size_t size;
    std::size_t chunk;
    std::size_t fail_at = SIZE_MAX;
    std::size_t given = 0;
    long operator()(std::span<std::uint8_t> into) {
        if (given >= fail_at) return -1;
        const std::size_t n = std::min({into.size(), chunk, size - given});
        for (std::size_t i = 0; i < n; ++i) into[i] = byte_at(given + i);
        given += n;
        return static_cast<long>(n);
    }
};

struct LimitCase {
    const char* name;
    std::size_t size;
    OpenFailure result;
    std::size_t fail_at = SIZE_MAX;
    friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class HeldStreamLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(HeldStreamLimit, HoldsTheStreamWholeOrNothing) {
    const LimitCase& c = GetParam();
    for (const std::size_t chunk : {std::size_t{7}, std::size_t{64} * 1024, SIZE_MAX}) {
        HeldStream held(LIMIT);
        Stream stream{.size = c.size, .chunk = chunk, .fail_at = c.fail_at};
        EXPECT_EQ(held.fill(std::ref(stream)), c.result) << "reads of " << chunk;
        if (c.result != OpenFailure::none) {
            EXPECT_FALSE(held.held()) << "reads of " << chunk;
            continue;
        }
        ASSERT_EQ(held.whole_pages(), c.size / PAGE_SIZE) << "reads of " << chunk;
        std::array<std::uint8_t, PAGE_SIZE> page{};
        for (std::uint64_t p = 0; p < held.whole_pages(); p += 97) {
            ASSERT_TRUE(held.read_block(p * PAGE_SIZE, page));
            for (std::size_t i = 0; i < PAGE_SIZE; ++i) ASSERT_EQ(page[i], byte_at(p * PAGE_SIZE + i));
        }
        EXPECT_FALSE(held.read_block(held.whole_pages() * PAGE_SIZE, page));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HeldStreamLimit,
    ::testing::Values(LimitCase{"Empty", 0, OpenFailure::none},
                      LimitCase{"OneByteUnderTheLimit", LIMIT - 1, OpenFailure::none},
                      LimitCase{"AtTheLimit", LIMIT, OpenFailure::none},
                      LimitCase{"OneBytePastTheLimit", LIMIT + 1, OpenFailure::stream_too_large},
                      LimitCase{"FarPastTheLimit", 3 * LIMIT, OpenFailure::stream_too_large},
                      LimitCase{"AFailedRead", LIMIT / 2, OpenFailure::unreadable, LIMIT / 3},
                      LimitCase{"AFailedReadAtTheLimit", LIMIT + 1, OpenFailure::unreadable, LIMIT}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace keyrake::platform
