#include "index_check/advice.hpp"

#include "index_check/finding.hpp"

namespace keyrake::check {
namespace {

// Remedies, the more thorough last: the worst one found is the one to take.
enum class Remedy { none, rebuild_index, restore_table };

Remedy remedy_of(FindingKind kind) {
    if (!is_damage(kind)) return Remedy::none;
    switch (kind) {
        // Damage of the table's own file: the records themselves are in
        // doubt, so an index rebuilt from them would not help.
        case FindingKind::table_records:
            return Remedy::restore_table;
        default:
            // Everything else lies in the index, or in an index that no
            // longer matches its table: the table is right, so an index
            // rebuilt from it is.
            return Remedy::rebuild_index;
    }
}

}  // namespace

std::string_view what_to_do(std::span<const std::uint64_t> counts) {
    Remedy worst = Remedy::none;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        if (counts[k] == 0) continue;
        const Remedy remedy = remedy_of(static_cast<FindingKind>(k));
        if (remedy > worst) worst = remedy;
    }
    switch (worst) {
        case Remedy::none: return {};
        case Remedy::rebuild_index: return "what to do: rebuild the index from its table (REINDEX in dBASE)";
        case Remedy::restore_table: return "what to do: restore the table from a copy, then rebuild the index";
    }
    return {};
}

}  // namespace keyrake::check
