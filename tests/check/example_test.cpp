// The shipped example pair: the files are what their maker builds, and the
// check's text of them is byte for byte examples/STAFF.TXT.
#include <gtest/gtest.h>

#include "support/examples.hpp"
#include "support/file_bytes.hpp"
#include "support/memory_tables.hpp"

namespace keyrake::testing {
namespace {

std::string example(const std::string& name) {
    return read_file(std::string(KEYRAKE_SOURCE_DIR) + "/examples/" + name);
}

Bytes as_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(CheckExample, StaffPairIsWhatItsMakerBuildsAndChecksAsStored) {
    ASSERT_EQ(as_bytes(example("STAFF.NDX")), example_staff_index());
    ASSERT_EQ(as_bytes(example("STAFF.DBF")), example_staff_table());
    const CheckResult r = check_with({STAFF_INDEX_PATH, STAFF_TABLE_PATH}, example_staff_index(), example_staff_table());
    EXPECT_EQ(r.out, example("STAFF.TXT"));
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace keyrake::testing
