// Random well-formed B-trees, laid out with the fixture builder, together
// with the walk output a correct tool prints for them.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "index_builder.hpp"

namespace keyrake::testing {

struct TreeShape {
    bool numeric = false;
    std::uint16_t key_length = 10;  // character keys; numeric keys are 8 bytes
    unsigned levels = 1;            // 1 is a single leaf
    bool shuffle_pages = true;      // pages in random order in the file
    bool stale_tails = true;        // junk after each page's trailing pointer
    unsigned max_keys_per_page = 0; // 0: as many as fit
};

struct BuiltTree {
    Bytes bytes;
    std::string walk;  // the expected output after the header lines, CR LF included
    std::uint32_t pages = 0;
    std::uint32_t keys = 0;
};

BuiltTree build_random_tree(const TreeShape& shape, std::mt19937_64& random);

}  // namespace keyrake::testing
