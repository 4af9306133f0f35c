// The two forms the findings take: text for a person, JSON lines for a
// script. Each receives every finding as the checks make it and, at the
// end, the totals; it writes through one output buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index_check/finding.hpp"

namespace keyrake::check {

// One tag of a file of many, as the summary lists it.
struct TagTotals {
    std::string name;
    std::string expression;  // as the tag's header holds it, up to its zero byte
    std::uint64_t pages = 0;
    std::uint64_t entries = 0;
};

struct CheckSummary {
    std::string_view index_path;
    std::optional<std::string_view> table_path;
    std::uint64_t pages = 0;    // pages checked
    std::uint64_t entries = 0;  // leaf entries
    std::optional<std::uint32_t> records;  // the table's, when it was read
    std::uint64_t damage = 0;
    std::uint64_t notes = 0;
    // Why keys were not compared (with the table, or at all), in words, as
    // "the key expression is not evaluated (...)"; empty when they were.
    std::string not_compared;
    // How the index is rebuilt, as the advice after damage words it: after
    // "rebuild the index from its table".
    std::string rebuild;
    // Each tag checked, in the file's order; empty for a file of one index.
    std::vector<TagTotals> tags;
};

class FindingsForm : public FindingSink {
public:
    // The rest of the form, after the last finding.
    virtual void finish(const CheckSummary& summary) = 0;
};

}  // namespace keyrake::check
