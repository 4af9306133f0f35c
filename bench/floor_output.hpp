// What both floors write: the output's bytes in 512-byte writes, spread
// evenly over the pages as the walk reads them, the rest at the end.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

struct FloorOutput {
    std::uint64_t bytes_per_page;
    std::uint64_t left;  // bytes still to write
    std::uint64_t owed = 0;
    char block[512] = {};

    // After each page read: its share of the output, in whole blocks.
    void write_blocks(std::uint64_t bytes) {
        owed += bytes;
        while (owed >= 512 && left >= 512) {
            if (::write(1, block, 512) != 512) std::exit(1);
            owed -= 512;
            left -= 512;
        }
    }

    // What the even spread left over, then the last part-block: false when
    // a write failed.
    bool finish() {
        write_blocks(left);
        return left == 0 || ::write(1, block, left) == static_cast<ssize_t>(left);
    }
};
