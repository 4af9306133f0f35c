// The shipped examples: each index is what its maker builds, and the
// tool's report of it is byte for byte the stored report, CR LF and all.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/examples.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

std::string slurp(const std::string& name) {
    std::ifstream in(std::string(KEYRAKE_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes as_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(Examples, OrdersIndexIsWhatItsMakerBuildsAndDumpsAsStored) {
    ASSERT_EQ(as_bytes(slurp("ORDERS.NDX")), example_orders_index());
    const RunResult r = run_on(example_orders_index());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, slurp("ORDERS.TXT"));
}

TEST(Examples, NamesIndexIsWhatItsMakerBuildsAndDumpsAsStored) {
    ASSERT_EQ(as_bytes(slurp("NAMES.NDX")), example_names_index());
    const RunResult r = run_on(example_names_index());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, slurp("NAMES.TXT"));
}

}  // namespace
}  // namespace keyrake::testing
