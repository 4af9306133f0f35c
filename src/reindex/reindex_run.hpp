// keyrake-reindex as a function: the arguments, the system and the two
// output sinks in, the exit status out. Every way a run can end comes back
// here; nothing below it exits.
//
//   keyrake-reindex [--force] TABLE OUT.NDX --like OLD.NDX
//   keyrake-reindex [--force] TABLE OUT.NDX --expr EXPRESSION [--unique]
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "reindex/key_sorter.hpp"
#include "reindex/reindex_system.hpp"
#include "report_output/output_sink.hpp"

namespace keyrake::reindex {

inline constexpr int REINDEX_DONE = 0;
inline constexpr int REINDEX_FAILED = 2;

struct ReindexLimits {
    std::size_t sort_budget = DEFAULT_SORT_BUDGET;
    std::uint32_t progress_every = 1u << 18;  // records between progress lines
};

// The summary goes to `out`, trouble and notes to `trouble` as lines that
// begin "keyrake-reindex: ".
int run_reindex(std::span<const std::string_view> arguments, ReindexSystem& system, OutputSink& out,
                OutputSink& trouble, const ReindexLimits& limits = {});

}  // namespace keyrake::reindex
