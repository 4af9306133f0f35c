// The shipped examples: each index is what its maker builds, and the
// tool's report of it is byte for byte the stored report, CR LF and all.
#include <gtest/gtest.h>

#include "support/examples.hpp"
#include "support/file_bytes.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

std::string example(const std::string& name) {
    return read_file(std::string(KEYRAKE_SOURCE_DIR) + "/examples/" + name);
}

Bytes as_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(Examples, OrdersIndexIsWhatItsMakerBuildsAndDumpsAsStored) {
    ASSERT_EQ(as_bytes(example("ORDERS.NDX")), example_orders_index());
    const RunResult r = run_on(example_orders_index());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, example("ORDERS.TXT"));
}

TEST(Examples, NamesIndexIsWhatItsMakerBuildsAndDumpsAsStored) {
    ASSERT_EQ(as_bytes(example("NAMES.NDX")), example_names_index());
    const RunResult r = run_on(example_names_index());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, example("NAMES.TXT"));
}

}  // namespace
}  // namespace keyrake::testing
