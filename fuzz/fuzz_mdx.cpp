// libFuzzer target: arbitrary bytes as a dBASE IV .mdx, through keyrake's
// run and keyrake-check's, in-process, the check once alone and twice
// against a small table (in JSON and in text) (character, numeric and date fields, so BCD and
// date keys reach the record checks). Besides the sanitizers' own checks:
// keyrake's status is 0 or 1, its output ends with a line end and stays
// within a fixed multiple of the input's size, with the credit line last
// after status 0; keyrake-check's status is 0, 1 or 2, its JSON ends with
// its summary line, and status 2 says why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "main/run.hpp"
#include "support/memory_files.hpp"
#include "support/memory_tables.hpp"
#include "support/table_builder.hpp"

namespace {

// An item shows at most a few bytes of report for each of its bytes, and a
// block is visited no more often than the file holds it, in each tag's
// walk: tags may share their trees, so each of the tags the header counts
// (at most the 47 the tag table holds) may report the whole file.
constexpr std::size_t OUTPUT_PER_INPUT_BYTE = 32;
constexpr std::size_t OUTPUT_CONSTANT = 4096;
constexpr std::size_t MOST_TAGS = 47;

std::size_t tags_counted(const std::uint8_t* data, std::size_t size) {
    const std::size_t tags = size < 30 ? 0 : std::size_t{data[28]} | std::size_t{data[29]} << 8;
    return tags < 1 ? 1 : tags > MOST_TAGS ? MOST_TAGS : tags;
}

const std::string CREDIT = "Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\r\n";

void fail(const char* what, std::size_t size, std::size_t output) {
    std::fprintf(stderr, "keyrake fuzz mdx: %s (input %zu bytes, output %zu bytes)\n", what, size, output);
    std::abort();
}

const keyrake::testing::Bytes& fuzz_table() {
    static const keyrake::testing::Bytes bytes = [] {
        keyrake::testing::TableBuilder builder({{"NAME", 'C', 10}, {"AMOUNT", 'N', 10, 2}, {"BORN", 'D', 8}});
        builder.record({"Smith", "123.45", "19610203"});
        builder.record({"Jones", "-2.50", "20001231"});
        builder.record({"Brown", "0", ""});
        return builder.bytes();
    }();
    return bytes;
}

void check_as_mdx(const keyrake::testing::Bytes& bytes, std::optional<keyrake::testing::Bytes> with, std::size_t size) {
    const bool table = with.has_value();
    const keyrake::testing::CheckResult r =
        table ? keyrake::testing::check_with({"--json", "fuzz.mdx", "fuzz.dbf"}, bytes, std::move(with))
              : keyrake::testing::check_with({"--json", "fuzz.mdx"}, bytes, std::nullopt);
    if (r.status < 0 || r.status > 2) fail("check status is not 0, 1 or 2", size, r.out.size());
    if (r.status != 2 && r.out.find("{\"summary\": ") == std::string::npos) fail("JSON without its summary", size, r.out.size());
    if (r.status == 2 && r.err.rfind("keyrake-check: ", 0) != 0) fail("check status 2 without a reason", size, r.out.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace keyrake;
    const testing::Bytes bytes(data, data + size);
    testing::MemoryFileSystem files(bytes);
    testing::StringSink sink;
    const std::string_view args[] = {"fuzz.mdx"};
    const int status = run(args, files, sink, Delivery::in_blocks);
    const std::string& out = sink.text;
    if (status != 0 && status != 1) fail("status is neither 0 nor 1", size, out.size());
    if (!out.ends_with("\r\n")) fail("output does not end with a line end", size, out.size());
    if (out.size() > tags_counted(data, size) * (OUTPUT_PER_INPUT_BYTE * size + OUTPUT_CONSTANT)) {
        fail("output too large", size, out.size());
    }
    if (status == 0 && !out.ends_with(CREDIT)) fail("complete run without the credit line", size, out.size());

    check_as_mdx(bytes, std::nullopt, size);
    check_as_mdx(bytes, fuzz_table(), size);
    // The text form too: its lines of every kind, grouped.
    const testing::CheckResult text = testing::check_with({"fuzz.mdx", "fuzz.dbf"}, bytes, fuzz_table());
    if (text.status < 0 || text.status > 2) fail("text check status is not 0, 1 or 2", size, text.out.size());
    if (text.status != 2 && text.out.find("\ntotals: ") == std::string::npos) fail("text without its totals", size, text.out.size());
    return 0;
}
