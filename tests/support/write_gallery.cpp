// Writes every index of the gallery (the damage fixtures and the sound
// examples), NAME.ndx each, for tests that drive the tool from outside:
// write_gallery DIRECTORY
#include <cstdio>
#include <fstream>
#include <string>

#include "damaged_indexes.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_gallery DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const auto& index : keyrake::testing::index_gallery()) {
        std::ofstream out(dir + "/" + index.name + ".ndx", std::ios::binary);
        out.write(reinterpret_cast<const char*>(index.bytes.data()),
                  static_cast<std::streamsize>(index.bytes.size()));
        if (!out.flush()) {
            std::perror(index.name.c_str());
            return 1;
        }
    }
    return 0;
}
