// libFuzzer target: arbitrary bytes as a FoxPro .cdx, through keyrake's run and
// keyrake-check's, in-process, held to what format_target.hpp asks.
#include <cstddef>
#include <cstdint>

#include "format_target.hpp"

namespace {

// A leaf entry of one byte may rebuild a key of some 480 bytes, told in
// full; the walks of all of a file's trees together visit no more nodes
// than the file holds.
constexpr std::size_t OUTPUT_PER_INPUT_BYTE = 2048;
constexpr std::size_t OUTPUT_CONSTANT = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return keyrake::fuzz::dump_and_check("cdx", data, size, OUTPUT_PER_INPUT_BYTE * size + OUTPUT_CONSTANT);
}
