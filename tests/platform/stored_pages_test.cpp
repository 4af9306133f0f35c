// The pages a file stores, counted from the extents of data the system
// reports: the count the walk's visits are held to.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/stored_pages.hpp"

namespace keyrake::testing {
namespace {

// Each case pairs a file size and its data extents with the page count expected from them. The
// extents go to one StoredPages object in the order listed, so a page shared by neighbours must be
// recognised across calls.
struct ExtentCase {
    const char* name;
    std::uint64_t size;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;  // [start, end), rising
    std::uint64_t stored;
    // GoogleTest finds this friend through its argument, and prints the case's name rather than
    // the struct's raw bytes.
    friend void PrintTo(const ExtentCase& c, std::ostream* os) { *os << c.name; }
};

class StoredPageCount : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(StoredPageCount, CountsEachWholePageThatDataTouchesOnce) {
    platform::StoredPages pages(GetParam().size);
    for (const auto& [start, end] : GetParam().extents) pages.add(start, end);
    EXPECT_EQ(pages.stored(), GetParam().stored);
    // The division drops a partial last page: 1224 bytes hold 2 whole pages of 512.
    EXPECT_EQ(pages.whole(), GetParam().size / PAGE_SIZE);
}

// In the sharing case, bytes 0 to 599 touch pages 0 and 1, and 700 to 1099 touch pages 1 and 2: 3
// pages, not 4. The names become test name suffixes, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Extents, StoredPageCount,
    ::testing::Values(
        ExtentCase{"OneExtentOverTheWholeFile", 4 * 512, {{0, 4 * 512}}, 4},
        ExtentCase{"APartialLastPageIsNoPage", 2 * 512 + 200, {{0, 2 * 512 + 200}}, 2},
        ExtentCase{"ExtentsSharingAPageCountItOnce", 4 * 512, {{0, 600}, {700, 1100}}, 3},
        ExtentCase{"WholePagesOfHoleAreNotCounted", 8 * 512, {{0, 512}, {6 * 512, 8 * 512}}, 3},
        ExtentCase{"AFewBytesInAPageCountIt", 4 * 512, {{1000, 1010}}, 1},
        ExtentCase{"DataPastTheEndCountsNothing", 2 * 512, {{0, 512}, {4096, 8192}}, 1},
        ExtentCase{"NoDataNoPages", 4 * 512, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace keyrake::testing
