// Writes every index of the gallery (the damage fixtures and the sound
// examples), NAME.ndx each, and high-bytes.ndx (keys of bytes above 0x7f),
// for tests that drive the tool from outside;
// with MEBIBYTES, also large.ndx, the benchmarks' numeric index of about
// that size:
// write_gallery DIRECTORY [MEBIBYTES]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "damaged_indexes.hpp"
#include "file_bytes.hpp"
#include "sorted_index.hpp"

namespace {

// True when the whole file is there afterwards.
bool write(const std::string& path, const keyrake::testing::Bytes& bytes) {
    keyrake::testing::write_file(path, bytes);
    std::error_code error;
    return std::filesystem::file_size(path, error) == bytes.size() && !error;
}

// One page of character keys made of the bytes a DOS screen shows as
// accented letters, box drawing and symbols (and a control byte).
keyrake::testing::Bytes high_bytes_index() {
    keyrake::testing::PageFields page;
    page.entries.push_back({.record_number = 1, .key = {0x80, 0x81, 0x82, 0x8e, 0x9a, 0xa4, 0xe1, 0x01}});
    page.entries.push_back({.record_number = 2, .key = {0xc9, 0xcd, 0xbb, 0xb0, 0xb1, 0xb2, 0xdb, 0x7f}});
    return keyrake::testing::IndexBuilder({.key_type = 0, .key_expression = "NAME"}).page(1, page).bytes();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: write_gallery DIRECTORY [MEBIBYTES]\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const auto& index : keyrake::testing::index_gallery()) {
        if (!write(dir + "/" + index.name + ".ndx", index.bytes)) {
            std::perror(index.name.c_str());
            return 1;
        }
    }
    if (!write(dir + "/high-bytes.ndx", high_bytes_index())) {
        std::perror("high-bytes.ndx");
        return 1;
    }
    if (argc == 3) {
        using keyrake::testing::LargeKeys;
        const auto large = keyrake::testing::large_index(LargeKeys::numeric, std::strtoull(argv[2], nullptr, 10));
        if (!write(dir + "/large.ndx", large)) {
            std::perror("large.ndx");
            return 1;
        }
    }
    return 0;
}
