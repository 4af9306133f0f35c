// The table of fixtures: each index (and table) gives exactly these JSON
// lines, and a summary line that counts them.
#include <gtest/gtest.h>

#include "index_check/finding.hpp"
#include "support/check_fixtures.hpp"
#include "support/memory_tables.hpp"

namespace keyrake::testing {
namespace {

std::string without_summary(const std::string& out) {
    const std::size_t at = out.rfind("{\"summary\": ");
    return at == std::string::npos ? out : out.substr(0, at);
}

int count_of(const std::string& findings, const char* what) {
    int n = 0;
    for (std::size_t at = findings.find(what); at != std::string::npos; at = findings.find(what, at + 1)) ++n;
    return n;
}

TEST(CheckFixtures, EachGivesItsFindingsAndStatus) {
    for (const CheckFixture& f : check_fixtures()) {
        SCOPED_TRACE(f.name);
        const CheckResult r = check_on(f.index, f.table.empty() ? std::nullopt : std::optional(f.table), true);
        EXPECT_EQ(without_summary(r.out), f.findings);
        EXPECT_EQ(r.err, "");
        // Damage is any finding but the notes.
        int notes = 0;
        for (const char* note : {"unreached_pages", "total_pages", "expression_not_evaluated", "entry_size",
                                 "max_keys"}) {
            notes += count_of(f.findings, note);
        }
        const int damage = count_of(f.findings, "{\"finding\"") - notes;
        EXPECT_EQ(r.status, damage > 0 ? 1 : 0);
        EXPECT_NE(r.out.find("\"damage\": " + std::to_string(damage) + ", \"notes\": " + std::to_string(notes) +
                             "}}\n"),
                  std::string::npos)
            << r.out;
    }
}

TEST(CheckFixtures, CoverEveryKind) {
    std::string all;
    for (const CheckFixture& f : check_fixtures()) all += f.findings;
    for (const char* kind :
         {"key_length", "page_unreadable", "key_count", "key_past_end", "child_on_path", "page_shared", "too_deep", "mixed_page",
          "empty_page", "key_order", "key_range", "duplicate_key", "leaf_depth", "record_zero", "record_past_end",
          "record_twice", "record_missing", "key_missing", "key_mismatch", "unreached_pages", "total_pages",
          "expression_not_evaluated", "entry_size", "max_keys"}) {
        EXPECT_NE(all.find(std::string("\"") + kind + "\""), std::string::npos) << kind;
    }
}

}  // namespace
}  // namespace keyrake::testing
