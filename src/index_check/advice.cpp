#include "index_check/advice.hpp"

#include <algorithm>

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

// A path as one shell word: as it is when it holds only characters no
// shell reads specially, else in single quotes (a quote inside as '\''); one
// that begins with a dash from ./, so that it is not read as an option.
std::string shell_word(std::string_view path) {
    if (!path.empty() && path.front() == '-') return shell_word(std::string("./") + std::string(path));
    const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '/' || c == '-' || c == '+' || c == ',' || c == ':' || c == '@' || c == '%';
    });
    if (plain) return std::string(path);
    std::string word = "'";
    for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word += '\'';
}

}  // namespace

std::string reindex_command(std::string_view index, std::optional<std::string_view> table) {
    // In place: keyrake-reindex reads the old header first, and puts the new
    // index under the name only once it is whole and synced.
    const std::string name = shell_word(index);
    return ": keyrake-reindex --force " + (table ? shell_word(*table) : std::string("TABLE")) + " " + name +
           " --like " + name;
}

std::string what_to_do(std::span<const std::uint64_t> counts, std::string_view rebuild) {
    Remedy worst = Remedy::none;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        if (counts[k] == 0) continue;
        const Remedy remedy = remedy_of(static_cast<FindingKind>(k));
        if (remedy > worst) worst = remedy;
    }
    switch (worst) {
        case Remedy::none: return {};
        case Remedy::rebuild_index: return std::string("what to do: rebuild the index from its table") += rebuild;
        case Remedy::restore_table: return "what to do: restore the table from a copy, then rebuild the index";
    }
    return {};
}

}  // namespace keyrake::check
