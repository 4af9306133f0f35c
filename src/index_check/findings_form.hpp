// The two forms the findings take: text for a person, JSON lines for a
// script. Each receives every finding as the checks make it and, at the
// end, the totals; it writes through one output buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "index_check/finding.hpp"

namespace keyrake::check {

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
};

class FindingsForm : public FindingSink {
public:
    // The rest of the form, after the last finding.
    virtual void finish(const CheckSummary& summary) = 0;
};

}  // namespace keyrake::check
