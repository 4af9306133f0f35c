// Out of memory: whichever allocation fails, and however little address
// space the tool gets, it ends with its report so far and one line, or a
// complete report; never by a signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <string>

#include "platform/child_process.hpp"
#include "support/damaged_indexes.hpp"
#include "support/examples.hpp"
#include "support/loader_log.hpp"
#include "support/sorted_index.hpp"
#include "support/run_tool.hpp"
#include "support/scratch_dir.hpp"

namespace keyrake::testing {
namespace {

// True when `out` is `full`, or the start of `full` up to a line end
// followed by the one line that names the page with no buffer.
::testing::AssertionResult whole_or_cut_by_no_memory(const std::string& out, const std::string& full,
                                                     int status) {
    if (status == 0 && out == full) return ::testing::AssertionSuccess();
    const std::string lead = "Error: no memory for page number ";
    const std::size_t at = out.rfind(lead);
    if (status == 1 && at != std::string::npos && full.compare(0, at, out, 0, at) == 0 &&
        (at == 0 || out.compare(at - 2, 2, "\r\n") == 0) && out.size() > at + lead.size() &&
        out.find("\r\n", at) == out.size() - 2) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "status " << status << ", output of " << out.size()
                                         << " bytes ending " << out.substr(out.size() > 80 ? out.size() - 80 : 0);
}

TEST(OutOfMemory, EachAllocationOfTheRunMayFail) {
    if (!call_shim_available()) GTEST_SKIP() << "no call shim in this build";
    const Bytes index = example_orders_index();  // three levels: three page buffers
    const std::string path = scratch_index(index, "alloc.ndx");
    const std::string full = run_on(index).output;

    const std::string log = scratch_path("alloc.log");
    std::remove(log.c_str());
    const ChildResult counted = run_tool_process(
        {.args = {path}, .env = {"KEYRAKE_SHIM_LOG=" + log}, .preload_shim = true});
    ASSERT_EQ(counted.status, 0);
    const long allocations = read_shim_log(log).allocations;
    ASSERT_GE(allocations, 3);  // at least the page buffers

    int cut_short = 0;
    for (long n = 1; n <= allocations; ++n) {
        const ChildResult r = run_tool_process(
            {.args = {path}, .env = {"KEYRAKE_SHIM_FAIL_ALLOCATION=" + std::to_string(n)},
             .preload_shim = true});
        EXPECT_EQ(r.signal, 0) << "allocation " << n;
        EXPECT_TRUE(whole_or_cut_by_no_memory(r.out, full, r.status)) << "allocation " << n;
        EXPECT_EQ(r.err, "") << "allocation " << n;
        if (r.status == 1) ++cut_short;
    }
    EXPECT_GE(cut_short, 3);  // each page buffer's failure is reported
    std::printf("  %ld allocations in the run, %d of them reported when they fail\n", allocations,
                cut_short);
}

// The allocations of a complete run of the tool on `index`.
long allocations_of(const Bytes& index, const std::string& name) {
    const std::string path = scratch_index(index, name);
    const std::string log = scratch_path(name + ".log");
    std::remove(log.c_str());
    const ChildResult r = run_tool_process(
        {.args = {path}, .env = {"KEYRAKE_SHIM_LOG=" + log}, .preload_shim = true});
    EXPECT_EQ(r.status, 0) << name;
    return read_shim_log(log).allocations;
}

unsigned levels_of(const Bytes& index) {
    unsigned deepest = 0;
    for (const RecordedPage& page : record_on(index).report.pages) deepest = std::max(deepest, page.depth);
    return deepest + 1;
}

TEST(Allocations, AThreeLevelTreeOfHundredsOfPagesCostsNoMoreThanOneOfThree) {
    if (!call_shim_available()) GTEST_SKIP() << "no call shim in this build";
    const SortedKeys keys{
        .count = 6000,
        .key = [](std::uint64_t i) { return text_key("K" + std::to_string(i), 10); },
        .record = [](std::uint64_t i) { return static_cast<std::uint32_t>(i + 1); }};
    const Bytes wide = build_sorted_index({.key_length = 10, .key_type = 0, .key_record_size = 20}, keys, 20);
    const Bytes narrow = chain(3);
    ASSERT_EQ(levels_of(wide), 3u);
    ASSERT_EQ(levels_of(narrow), 3u);
    ASSERT_GT(record_on(wide).report.pages.size(), 300u);
    EXPECT_EQ(allocations_of(wide, "wide.ndx"), allocations_of(narrow, "narrow.ndx"));
}

TEST(OutOfMemory, ASmallAddressSpaceNeverEndsTheToolBySignal) {
    if (tool_is_sanitized()) GTEST_SKIP() << "the sanitizers need a vast address space";
    const Bytes index = example_orders_index();
    const std::string path = scratch_index(index, "limit.ndx");
    const std::string full = run_on(index).output;
    int started = 0;
    for (rlim_t mib = 1; mib <= 48; ++mib) {
        const ChildResult r = run_tool_process(
            {.args = {path}, .env = loader_log_env("loader"), .address_space = mib << 20});
        // Too little to load the program at all: the loader says so, or (a
        // larger program, as a build without optimisation makes) fails
        // before it hands the program control. Neither is the tool's.
        if (!loader_handed_over("loader")) continue;
        EXPECT_EQ(r.signal, 0) << mib << " MiB";
        ++started;
        EXPECT_TRUE(whole_or_cut_by_no_memory(r.out, full, r.status)) << mib << " MiB";
    }
    EXPECT_GT(started, 0);
    std::printf("  the tool started in %d of 48 address-space limits of 1 to 48 MiB\n", started);
}

}  // namespace
}  // namespace keyrake::testing
