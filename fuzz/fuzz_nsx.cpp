// libFuzzer target: arbitrary bytes as a SIx .nsx, through keyrake's
// run and keyrake-check's, in-process. Besides the sanitizers' own checks:
// keyrake's status is 0 or 1, its output ends with a line end and stays
// within a fixed multiple of the input's size, with the credit line last
// after status 0; keyrake-check's status is 0, 1 or 2, its JSON ends with
// its summary line, and status 2 says why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "main/run.hpp"
#include "support/memory_files.hpp"
#include "support/memory_tables.hpp"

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

const std::string CREDIT = "Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\r\n";

void fail(const char* what, std::size_t size, std::size_t output) {
    std::fprintf(stderr, "keyrake fuzz nsx: %s (input %zu bytes, output %zu bytes)\n", what, size, output);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace keyrake;
    const testing::Bytes bytes(data, data + size);
    testing::MemoryFileSystem files(bytes);
    testing::StringSink sink;
    const std::string_view args[] = {"fuzz.nsx"};
    const int status = run(args, files, sink, Delivery::in_blocks);
    const std::string& out = sink.text;
    if (status != 0 && status != 1) fail("status is neither 0 nor 1", size, out.size());
    if (!out.ends_with("\r\n")) fail("output does not end with a line end", size, out.size());
    const std::size_t walks = tags_listed(data, size) + 1;
    if (out.size() > walks * (OUTPUT_PER_INPUT_BYTE * size + OUTPUT_CONSTANT)) fail("output too large", size, out.size());
    if (status == 0 && !out.ends_with(CREDIT)) fail("complete run without the credit line", size, out.size());

    const testing::CheckResult r = testing::check_with({"--json", "fuzz.nsx"}, bytes, std::nullopt);
    if (r.status < 0 || r.status > 2) fail("check status is not 0, 1 or 2", size, r.out.size());
    if (r.status != 2 && r.out.find("{\"summary\": ") == std::string::npos) fail("JSON without its summary", size, r.out.size());
    if (r.status == 2 && r.err.rfind("keyrake-check: ", 0) != 0) fail("check status 2 without a reason", size, r.out.size());
    return 0;
}
