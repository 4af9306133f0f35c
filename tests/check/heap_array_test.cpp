// The record checks' arrays: a zeroed array is zero in every item, large
// ones too, whose memory may come back from the program's own earlier use.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "index_check/heap_array.hpp"

namespace keyrake::check {
namespace {

struct Item {
    std::uint64_t key;
    std::uint32_t page;
    std::uint32_t rest;
};

bool all_zero(const HeapArray<Item>& items, std::size_t count) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(items.get());
    for (std::size_t i = 0; i < count * sizeof(Item); ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// Memory written all over and given back, for an array to reuse: more of
// it than the array takes, so that the allocator, having given it back,
// keeps the next arrays of that size among its own memory.
void write_and_give_back(std::size_t bytes) {
    auto* used = static_cast<unsigned char*>(std::malloc(bytes));
    ASSERT_NE(used, nullptr);
    std::memset(used, 0xAB, bytes);
    // Read back, so that the writes are made before the memory goes.
    ASSERT_EQ(static_cast<volatile unsigned char*>(used)[bytes - 1], 0xAB);
    std::free(used);
}

TEST(HeapArray, ZeroedArraysOfEverySizeAreZeroWhereTheirMemoryWasWrittenBefore) {
    for (const std::size_t count : {std::size_t{1}, std::size_t{1000}, std::size_t{300000}, std::size_t{1500000}}) {
        SCOPED_TRACE(count);
        for (int round = 0; round < 3; ++round) {
            write_and_give_back(count * sizeof(Item) + 4 * 1024 * 1024);
            HeapArray<Item> items;
            ASSERT_TRUE(items.allocate_zeroed(count));
            EXPECT_TRUE(all_zero(items, count));
        }
    }
}

TEST(HeapArray, NoItemsHoldNothingAndTooManyAreRefused) {
    HeapArray<Item> items;
    EXPECT_TRUE(items.allocate_zeroed(0));
    EXPECT_FALSE(items);
    EXPECT_FALSE(items.allocate_zeroed(static_cast<std::size_t>(-1) / sizeof(Item) + 1));
    EXPECT_FALSE(items);
    EXPECT_FALSE(items.allocate(static_cast<std::size_t>(-1) / sizeof(Item) + 1));
    EXPECT_FALSE(items);
}

}  // namespace
}  // namespace keyrake::check
