// Builds an index the way dBASE does, bottom up from keys in order: full
// leaves first, then each upper level over the one below, the root last.
// Used for the shipped examples and the benchmarks' large indexes.
#pragma once

#include <cstdint>
#include <functional>

#include "index_builder.hpp"

namespace keyrake::testing {

struct SortedKeys {
    std::uint64_t count;
    // Key i (in ascending order) and the record it points to.
    std::function<Bytes(std::uint64_t)> key;
    std::function<std::uint32_t(std::uint64_t)> record;
};

// `header` gives the key type, length and record size; the root page and
// page count are filled in. Each page holds at most `keys_per_page` keys.
Bytes build_sorted_index(HeaderFields header, const SortedKeys& keys, unsigned keys_per_page);

// A large sound index of about `mebibytes`, in full pages: 25 ten-character
// keys a page (a base-36 counter), or 31 numeric amounts with two decimals,
// spread over many magnitudes as prices and totals are. The benchmarks' and
// the web page's large indexes.
enum class LargeKeys { character, numeric };
Bytes large_index(LargeKeys kind, std::uint64_t mebibytes);

}  // namespace keyrake::testing
