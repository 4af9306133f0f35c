#include "fast_path_checks.hpp"

#include <gtest/gtest.h>

#include <string>

namespace keyrake::testing {
namespace {

constexpr std::size_t NO_FAILURE = SIZE_MAX;

void expect_same(const PathOutcome& fast, const PathOutcome& reference, const std::string& what) {
    EXPECT_EQ(fast.status, reference.status) << what;
    EXPECT_EQ(fast.sizes, reference.sizes) << what;
    EXPECT_EQ(fast.text, reference.text) << what;
    EXPECT_EQ(fast.printed, reference.printed) << what;
}

}  // namespace

void expect_fast_path_in_blocks(const std::vector<FastPathCase>& cases, DumpPath dump) {
    for (const FastPathCase& c : cases) {
        const PathOutcome fast = dump(c.bytes, Delivery::in_blocks, true, NO_FAILURE, 0);
        const PathOutcome reference = dump(c.bytes, Delivery::in_blocks, false, NO_FAILURE, 0);
        EXPECT_EQ(fast.status, c.status) << c.name;
        EXPECT_EQ(fast.told_fast, c.told_fast) << c.name;
        EXPECT_EQ(reference.told_fast, 0u) << c.name;
        expect_same(fast, reference, c.name);
        EXPECT_EQ(fast.printed, fast.text.size()) << c.name;
    }
}

void expect_terminal_line_by_line(const std::vector<FastPathCase>& cases, DumpPath dump) {
    for (const FastPathCase& c : cases) {
        const PathOutcome fast = dump(c.bytes, Delivery::each_call, true, NO_FAILURE, 0);
        const PathOutcome reference = dump(c.bytes, Delivery::each_call, false, NO_FAILURE, 0);
        EXPECT_EQ(fast.told_fast, 0u) << c.name;
        expect_same(fast, reference, c.name);
        EXPECT_EQ(fast.text, dump(c.bytes, Delivery::in_blocks, true, NO_FAILURE, 0).text) << c.name;
        // Line by line, never in blocks.
        EXPECT_GT(fast.sizes.size(), fast.text.size() / 512) << c.name;
    }
}

void expect_failed_writes_end_both_alike(const std::vector<FastPathCase>& cases, DumpPath dump) {
    for (const FastPathCase& c : cases) {
        for (const Delivery delivery : {Delivery::in_blocks, Delivery::each_call}) {
            const std::size_t writes = dump(c.bytes, delivery, true, NO_FAILURE, 0).sizes.size();
            for (std::size_t fail_at : {std::size_t{0}, std::size_t{1}, std::size_t{2}, writes / 2, writes - 1}) {
                if (fail_at >= writes) continue;
                for (std::size_t kept : {std::size_t{0}, std::size_t{1}, std::size_t{300}, std::size_t{511}}) {
                    const std::string what = std::string(c.name) + ", write " + std::to_string(fail_at) +
                                             " keeps " + std::to_string(kept) +
                                             (delivery == Delivery::in_blocks ? ", in blocks" : ", each call");
                    const PathOutcome fast = dump(c.bytes, delivery, true, fail_at, kept);
                    const PathOutcome reference = dump(c.bytes, delivery, false, fail_at, kept);
                    EXPECT_EQ(fast.status, 1) << what;
                    expect_same(fast, reference, what);
                }
            }
        }
    }
}

}  // namespace keyrake::testing
