// The last line of the text form: what to do about the damage found, one
// remedy chosen from the kinds of damage.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace keyrake::check {

// `counts` holds how many findings of each kind were made, indexed by
// kind; `rebuild` how the index is rebuilt, as the words after "rebuild the
// index from its table". The line without its line end, or "" when nothing
// is damaged.
std::string what_to_do(std::span<const std::uint64_t> counts, std::string_view rebuild);

// The rebuild by keyrake-reindex, as the advice's words: the command, with
// the paths as a shell takes them, and TABLE where no table was given.
std::string reindex_command(std::string_view index, std::optional<std::string_view> table);

}  // namespace keyrake::check
