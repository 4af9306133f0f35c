// Writes the fuzzer's seed corpus: make_seeds DIRECTORY. Every seed is laid
// out by the test fixture builder.
#include <cstdio>
#include <fstream>
#include <string>

#include "support/damaged_indexes.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIRECTORY\n");
        return 2;
    }
    for (const auto& seed : keyrake::testing::index_gallery()) {
        std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                  static_cast<std::streamsize>(seed.bytes.size()));
        if (!out.flush()) {
            std::perror(seed.name.c_str());
            return 1;
        }
    }
    return 0;
}
