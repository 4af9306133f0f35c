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
    using keyrake::testing::IndexBuilder;
    auto seeds = keyrake::testing::index_gallery();
    // Text that doubles on its way out, for the runs to a failing sink.
    seeds.push_back({"stride-0-line-feeds", keyrake::testing::repeated_line_feed_entry()});
    seeds.push_back({"expression-of-line-feeds",
                     IndexBuilder({.key_expression = std::string(488, '\n')}).page(1, {}).bytes()});
    for (const auto& seed : seeds) {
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
