// Writes a large well-formed index for the benchmarks, built bottom up with
// full pages: make_index char|numeric MEBIBYTES PATH
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support/sorted_index.hpp"

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "char") != 0 && std::strcmp(argv[1], "numeric") != 0)) {
        std::fprintf(stderr, "usage: make_index char|numeric MEBIBYTES PATH\n");
        return 2;
    }
    const auto kind = std::strcmp(argv[1], "numeric") == 0 ? keyrake::testing::LargeKeys::numeric
                                                           : keyrake::testing::LargeKeys::character;
    const keyrake::testing::Bytes index =
        keyrake::testing::large_index(kind, std::strtoull(argv[2], nullptr, 10));
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(index.data()), static_cast<std::streamsize>(index.size()));
    if (!out.flush()) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
