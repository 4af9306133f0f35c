// libFuzzer target: arbitrary bytes as a Clipper .ntx, through keyrake's run and
// keyrake-check's, in-process, held to what format_target.hpp asks.
#include <cstddef>
#include <cstdint>

#include "format_target.hpp"

namespace {

// An item of a page shows at most about five bytes of report for each of
// its bytes, a slot two for each of its two; pages are visited no more
// often than the file holds them.
constexpr std::size_t OUTPUT_PER_INPUT_BYTE = 32;
constexpr std::size_t OUTPUT_CONSTANT = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return keyrake::fuzz::dump_and_check("ntx", data, size, OUTPUT_PER_INPUT_BYTE * size + OUTPUT_CONSTANT);
}
