// Writes the example indexes: make_examples DIRECTORY
#include <cstdio>
#include <fstream>
#include <string>

#include "examples.hpp"

namespace {

bool write(const std::string& path, const keyrake::testing::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_examples DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    if (!write(dir + "/ORDERS.NDX", keyrake::testing::example_orders_index()) ||
        !write(dir + "/NAMES.NDX", keyrake::testing::example_names_index())) {
        std::perror("make_examples");
        return 1;
    }
    return 0;
}
