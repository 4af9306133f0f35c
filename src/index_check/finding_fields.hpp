// Each kind's name and the fields `--json` prints for it: the contract that
// scripts read. A field a kind does not list is never printed, even where a
// finding carries it for the text form.
#pragma once

#include <cstdint>
#include <string_view>

#include "index_check/finding.hpp"

namespace keyrake::check {

enum Field : std::uint16_t {
    PAGE = 1 << 0,
    ENTRY = 1 << 1,
    RECORD = 1 << 2,
    THROUGH = 1 << 3,
    CHILD = 1 << 4,
    COUNT = 1 << 5,
    DEPTH = 1 << 6,
    EXPECTED = 1 << 7,
    HEADER = 1 << 8,
    FILE_PAGES = 1 << 9,  // printed as "file": the file's pages, or its records
    EXPRESSION = 1 << 10,
    REASON = 1 << 11,
};

struct KindFields {
    std::string_view name;
    std::uint16_t fields;
};

// The name and fields of `kind`.
KindFields kind_fields(FindingKind kind);

// Kinds in the order of the enumeration, for tables indexed by kind: every
// kind up to the last one (a kind added after it moves this too, or the
// text form has no place for its lines).
inline constexpr std::size_t KIND_COUNT = static_cast<std::size_t>(FindingKind::tag_blocks_shared) + 1;

}  // namespace keyrake::check
