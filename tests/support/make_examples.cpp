// Writes the example indexes: make_examples DIRECTORY
#include <cstdio>
#include <fstream>
#include <string>

#include "examples.hpp"
#include "memory_tables.hpp"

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
    using namespace keyrake::testing;
    // The check's text of the staff pair, as keyrake-check prints it when
    // run from the project's root.
    const CheckResult staff = check_with({STAFF_INDEX_PATH, STAFF_TABLE_PATH}, example_staff_index(),
                                         example_staff_table());
    if (!write(dir + "/ORDERS.NDX", example_orders_index()) || !write(dir + "/NAMES.NDX", example_names_index()) ||
        !write(dir + "/STAFF.NDX", example_staff_index()) || !write(dir + "/STAFF.DBF", example_staff_table()) ||
        !write(dir + "/STAFF.TXT", Bytes(staff.out.begin(), staff.out.end()))) {
        std::perror("make_examples");
        return 1;
    }
    return 0;
}
