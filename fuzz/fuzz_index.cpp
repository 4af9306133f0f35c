// libFuzzer target: arbitrary bytes as the index file, the whole run
// in-process. Besides the sanitizers' own checks, every input must give
// status 0 or 1, output that ends with a line end and stays within a fixed
// multiple of the input's size, and, after status 0, the credit line last.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "main/run.hpp"
#include "support/memory_files.hpp"

namespace {

// A visited page yields at most 126 entries of under 90 bytes each, and a
// page is visited no more often than the file holds pages: about 22 bytes
// of report per byte of file, plus the header report.
constexpr std::size_t OUTPUT_PER_INPUT_BYTE = 32;
constexpr std::size_t OUTPUT_CONSTANT = 4096;

const std::string CREDIT = "Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\r\n";

void fail(const char* what, std::size_t size, std::size_t output) {
    std::fprintf(stderr, "keyrake fuzz: %s (input %zu bytes, output %zu bytes)\n", what, size, output);
    std::abort();
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    keyrake::testing::MemoryFileSystem files(std::vector<std::uint8_t>(data, data + size));
    keyrake::testing::StringSink sink;
    const std::string_view args[] = {"fuzz.ndx"};
    const int status = keyrake::run(args, files, sink, keyrake::Delivery::in_blocks);
    const std::string& out = sink.text;
    if (status != 0 && status != 1) fail("status is neither 0 nor 1", size, out.size());
    if (!ends_with(out, "\r\n")) fail("output does not end with a line end", size, out.size());
    if (out.size() > OUTPUT_PER_INPUT_BYTE * size + OUTPUT_CONSTANT) fail("output too large", size, out.size());
    if (status == 0 && !ends_with(out, CREDIT)) fail("complete run without the credit line", size, out.size());
    return 0;
}
