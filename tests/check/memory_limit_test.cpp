// keyrake-check in a small address space: a table of more records than
// the space holds slots for ends the run with the line that says there is
// no memory for them (status 2), or the run is whole; never a signal.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/child_process.hpp"
#include "support/check_fixtures.hpp"
#include "support/index_builder.hpp"
#include "support/loader_log.hpp"
#include "support/table_builder.hpp"

namespace keyrake::testing {
namespace {

// Slots of 16 bytes for these records take 24 MiB: limits below that
// cannot hold them, limits well above can.
constexpr std::uint32_t RECORDS = 1'500'000;

// A table of RECORDS records of one 8-byte field, sparse: the records past
// the first three are zero bytes the file system need not store.
std::string sparse_table(const std::string& name) {
    TableBuilder t({{.name = "NAME", .type = 'C', .length = 8}});
    for (std::uint32_t r = 1; r <= 3; ++r) t.record({"N" + std::to_string(100000 + r)});
    t.claimed_records = RECORDS;
    Bytes bytes = t.bytes();
    bytes.pop_back();  // the end byte: the file grows past it
    const std::string path = scratch_index(bytes, name);
    std::filesystem::resize_file(path, bytes.size() + std::uintmax_t{RECORDS - 3} * 9);
    return path;
}

Bytes three_entries() {
    IndexBuilder b(character_header(1, 2));
    PageFields leaf;
    for (std::uint32_t r = 1; r <= 3; ++r) leaf.entries.push_back({0, r, text_key("N" + std::to_string(100000 + r), 8)});
    b.page(1, leaf);
    return b.bytes();
}

TEST(CheckOutOfMemory, ASmallAddressSpaceEndsWithTheNoMemoryLineNeverBySignal) {
    if (tool_is_sanitized()) GTEST_SKIP() << "the sanitizers need a vast address space";
    const std::string index = scratch_index(three_entries(), "limit-check.ndx");
    const std::string table = sparse_table("limit-check.dbf");
    const ChildResult full = run_tool_process({.args = {index, table}});
    ASSERT_EQ(full.status, 1) << full.err;
    ASSERT_EQ(full.err, "");
    const std::string no_slots =
        "keyrake-check: " + table + ": there is no memory to check its " + std::to_string(RECORDS) + " records\n";
    int started = 0, whole = 0, refused = 0;
    for (rlim_t mib = 1; mib <= 64; ++mib) {
        const ChildResult r = run_tool_process(
            {.args = {index, table}, .env = loader_log_env("check-loader"), .address_space = mib << 20});
        if (!loader_handed_over("check-loader")) continue;  // too little to load the program: no run of the tool
        ++started;
        EXPECT_EQ(r.signal, 0) << mib << " MiB: " << r.err;
        if (r.status == full.status && r.out == full.out && r.err.empty()) {
            ++whole;
            continue;
        }
        // Out of memory before the record checks could begin: one line,
        // nothing on standard output, status 2.
        EXPECT_EQ(r.status, 2) << mib << " MiB";
        EXPECT_EQ(r.out, "") << mib << " MiB";
        EXPECT_NE(r.err.find("no memory"), std::string::npos) << mib << " MiB: " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << mib << " MiB: " << r.err;
        if (r.err == no_slots) ++refused;
    }
    EXPECT_GT(started, 0);
    EXPECT_GT(refused, 0) << "no limit left the slots without memory";
    EXPECT_GT(whole, 0) << "no limit let the check run whole";
    std::printf("  keyrake-check started in %d of 64 limits of 1 to 64 MiB: %d whole, %d without memory for the slots\n",
                started, whole, refused);
}

}  // namespace
}  // namespace keyrake::testing
