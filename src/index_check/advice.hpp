// The last line of the text form: what to do about the damage found, one
// remedy chosen from the kinds of damage.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace keyrake::check {

// `counts` holds how many findings of each kind were made, indexed by
// kind; the line without its line end, or "" when nothing is damaged.
std::string_view what_to_do(std::span<const std::uint64_t> counts);

}  // namespace keyrake::check
