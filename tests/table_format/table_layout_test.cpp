#include <gtest/gtest.h>

#include "support/table_builder.hpp"

namespace keyrake::testing {
namespace {

TEST(TableLayout, OpensABuiltTable) {
    TableBuilder builder({{"NAME", 'C', 10}});
    builder.record({"ADA"});
    MemoryTable source(builder.bytes());
    struct : check::FindingSink {
        void found(const check::Finding&) override {}
    } sink;
    check::IndexKeys keys{KeyKind::character, 10, false, {}};
    check::TableCheck check(source, keys, sink);
    EXPECT_EQ(check.open(), check::TableProblem::none);
}

}  // namespace
}  // namespace keyrake::testing
