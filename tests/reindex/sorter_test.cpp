// The sort within a memory budget: past it, sorted runs in scratch space
// and their merge give the order one sort in memory gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "reindex/key_sorter.hpp"
#include "reindex/sort_item.hpp"
#include "support/memory_reindex.hpp"

namespace keyrake::testing {
namespace {

using reindex::KeyShape;
using reindex::KeySorter;

// Makes items in the form the sorter takes: the key in bytes that compare in key order, then the
// record number. Plain byte comparison thus orders by key and then by record. The seed is fixed,
// so each run of the test sees the same items.
std::vector<std::vector<std::uint8_t>> random_items(const KeyShape& shape, std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::vector<std::uint8_t>> items;
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> item(reindex::item_size(shape));
        if (shape.numeric) {
            // Few values, many ties, both signs and both zeros.
            const double values[] = {-0.0, 0.0, -1e300, 3.5, -3.5, 1e-300, 42, 7};
            reindex::numeric_item(values[random() % 8], static_cast<std::uint32_t>(i + 1), item.data());
        } else {
            // The byte 0xE9 is above 0x7F, so a comparison of signed characters would put it
            // before the letters and the blank. Four values for a byte also make ties likely in
            // short keys.
            for (std::size_t b = 0; b < shape.key_length; ++b) item[b] = static_cast<std::uint8_t>("AB\xE9 "[random() % 4]);
            // High byte first, so that byte order is number order: 255 ends in 00 FF and 256 in 01
            // 00. Low byte first would put 256 before 255.
            reindex::put_u32be(item.data() + shape.key_length, static_cast<std::uint32_t>(i + 1));
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Copies each item as it is handed over, so the result does not rely on the sorter's memory.
// EXPECT is used because ASSERT works only in functions that return void.
std::vector<std::vector<std::uint8_t>> sorted_by(KeySorter& sorter, std::size_t size) {
    std::vector<std::vector<std::uint8_t>> out;
    EXPECT_TRUE(sorter.drain([&](const std::uint8_t* item) {
        out.emplace_back(item, item + size);
        return true;
    })) << sorter.error();
    return out;
}

struct SortCase {
    const char* name;
    KeyShape shape;
    std::size_t count;
    std::size_t budget;
    bool runs_on_disk;
};

TEST(KeySorter, RunsOnDiskMergeToTheOrderOfOneSort) {
    // The item size against the budget decides each case: 3000 items of 6 + 4 bytes take 30000,
    // well within 1 << 20 but many times 2000. A budget of 1 is less than a single item and must
    // still work.
    const SortCase cases[] = {
        {"character, in memory", {false, 6, 16, 31}, 3000, 1 << 20, false},
        {"character, many runs", {false, 6, 16, 31}, 3000, 2000, true},
        {"character, a run of one item a time", {false, 3, 12, 42}, 50, 1, true},
        {"long keys, many runs", {false, 30, 40, 12}, 2000, 10000, true},
        {"numeric, many runs", {true, 8, 16, 31}, 3000, 4000, true},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryScratch scratch;
        KeySorter sorter(c.shape, c.budget, scratch, c.count);
        auto items = random_items(c.shape, c.count, 7);
        for (const auto& item : items) ASSERT_TRUE(sorter.add(item.data()));
        auto out = sorted_by(sorter, reindex::item_size(c.shape));
        // The record numbers make every item distinct, so there is just one right order and a
        // stable sort is not needed.
        std::sort(items.begin(), items.end());
        EXPECT_EQ(out, items);
        EXPECT_EQ(sorter.runs() > 1, c.runs_on_disk);
        EXPECT_EQ(scratch.opened, c.runs_on_disk ? 1u : 0u);
    }
}

TEST(KeySorter, NumericItemsOrderAsTheirNumbers) {
    const KeyShape shape{true, 8, 16, 31};
    const double values[] = {-1e300, -3.5, -1e-300, 0.0, 1e-300, 3.5, 42, 1e300};
    // Starts empty, and an empty vector is less than any other, so the first comparison holds
    // without a special case.
    std::vector<std::uint8_t> previous;
    for (double value : values) {
        std::vector<std::uint8_t> item(12);
        // The record number is 1 throughout, so only the bytes made from the number can decide the
        // order.
        reindex::numeric_item(value, 1, item.data());
        EXPECT_LT(previous, item) << value;
        std::uint8_t key[8];
        reindex::stored_key(shape, item.data(), key);
        double back;
        std::memcpy(&back, key, 8);
        EXPECT_EQ(back, value);
        previous = item;
    }
}

TEST(KeySorter, AFailedRunWriteIsAnError) {
    const KeyShape shape{false, 6, 16, 31};
    MemoryScratch scratch;
    // The 1000 items take 10000 bytes against a budget of 2000, so runs must be written while
    // items are still being added, and the failure shows in add().
    scratch.fail_append_from = 100;
    KeySorter sorter(shape, 2000, scratch, 1000);
    bool added = true;
    // Once an add has failed, && keeps add() from being called again.
    for (const auto& item : random_items(shape, 1000, 3)) added = added && sorter.add(item.data());
    EXPECT_FALSE(added);
    EXPECT_EQ(sorter.error(), "no space left");
}

}  // namespace
}  // namespace keyrake::testing
