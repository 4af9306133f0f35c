// libFuzzer target: arbitrary bytes as a SIx .nsx, through keyrake's run and
// keyrake-check's, in-process, held to what format_target.hpp asks.
#include <cstddef>
#include <cstdint>

#include "format_target.hpp"

namespace {

// A leaf key may be two bytes of the page (a record number one byte wide
// and its size byte: a whole copy of the key before) and show the whole
// key, up to 1008 bytes, with about a hundred bytes of lines around it:
// each tag's walk tells at most about 560 bytes for each byte of the file,
// pages visited no more often than the file holds them. Every tag of the
// list may name the same tree.
constexpr std::size_t OUTPUT_PER_INPUT_BYTE = 600;
constexpr std::size_t OUTPUT_CONSTANT = 4096;
constexpr std::size_t MOST_TAGS = 63;

// The tags the root page lists, as the report reads them.
std::size_t tags_listed(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::size_t count = data[2] | std::size_t{data[3]} << 8;
    return count < MOST_TAGS ? count : MOST_TAGS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t walks = tags_listed(data, size) + 1;
    return keyrake::fuzz::dump_and_check("nsx", data, size, walks * (OUTPUT_PER_INPUT_BYTE * size + OUTPUT_CONSTANT));
}
