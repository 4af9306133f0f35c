// libFuzzer target: any 8 bytes as a numeric key. The fast rendering must
// agree with the literal one (the exact decimal expansion, rounded twice),
// and fit its frame.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "index_format/byte_order.hpp"
#include "report_output/render_exponent.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const keyrake::Binary64 value{keyrake::get_u64le(data)};
    char fast[keyrake::EXPONENT_TEXT_MAX], exact[keyrake::EXPONENT_TEXT_MAX];
    const std::size_t n = keyrake::render_exponent(value, fast);
    const std::size_t m = keyrake::render_exponent_exact(value, exact);
    if (n != m || std::memcmp(fast, exact, n) != 0 || n < 13) {
        std::fprintf(stderr, "bits %016llx: fast '%.*s' exact '%.*s'\n",
                     static_cast<unsigned long long>(value.bits), static_cast<int>(n), fast,
                     static_cast<int>(m), exact);
        std::abort();
    }
    return 0;
}
