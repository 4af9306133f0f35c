// Random well-formed trees: the walk prints every page, key, record number
// and pointer, in depth-first order, as read back from the file's bytes.
#include <gtest/gtest.h>

#include "support/random_tree.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

struct ShapeCase {
    const char* name;
    TreeShape shape;
    friend void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
};

class RoundTrip : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(RoundTrip, EveryPageAppearsInWalkOrder) {
    std::mt19937_64 random(12345);
    for (int trial = 0; trial < 20; ++trial) {
        const BuiltTree tree = build_random_tree(GetParam().shape, random);
        const RunResult r = run_on(tree.bytes);
        ASSERT_EQ(r.status, 0) << "trial " << trial;
        ASSERT_EQ(walk_part(r.output), tree.walk + CREDIT) << "trial " << trial;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RoundTrip,
    ::testing::Values(
        ShapeCase{"NumericLeaf", {.numeric = true, .levels = 1}},
        ShapeCase{"NumericFourLevels", {.numeric = true, .levels = 4, .max_keys_per_page = 4}},
        ShapeCase{"NumericThreeLevelsFull", {.numeric = true, .levels = 3}},
        ShapeCase{"Char4TwoLevels", {.key_length = 4, .levels = 2}},
        // dBASE pads 8- and 9-byte keys to records of 16 and 20: the window
        // ends in the next entry's left page or in padding, zero bytes in a leaf.
        ShapeCase{"Char8ThreeLevels", {.key_length = 8, .levels = 3, .max_keys_per_page = 5}},
        ShapeCase{"Char8LeafFull", {.key_length = 8, .levels = 1}},
        ShapeCase{"Char9TwoLevels", {.key_length = 9, .levels = 2}},
        ShapeCase{"Char10ThreeLevels", {.key_length = 10, .levels = 3, .max_keys_per_page = 6}},
        ShapeCase{"Char30FourLevels", {.key_length = 30, .levels = 4, .max_keys_per_page = 3}},
        ShapeCase{"Char100TwoLevels", {.key_length = 100, .levels = 2}},
        ShapeCase{"InFileOrderNoStaleBytes",
                  {.key_length = 7, .levels = 3, .shuffle_pages = false, .stale_tails = false,
                   .max_keys_per_page = 5}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace keyrake::testing
