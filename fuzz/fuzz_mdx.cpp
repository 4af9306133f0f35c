// libFuzzer target: arbitrary bytes as a dBASE IV .mdx, through keyrake's run
// and keyrake-check's, in-process, held to what format_target.hpp asks; the
// check once alone and twice against a small table (in JSON and in text)
// (character, numeric and date fields, so BCD and date keys reach the record
// checks).
#include <cstddef>
#include <cstdint>
#include <string>

#include "format_target.hpp"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace keyrake;
    const testing::Bytes bytes(data, data + size);
    fuzz::run_report("mdx", bytes, tags_counted(data, size) * (OUTPUT_PER_INPUT_BYTE * size + OUTPUT_CONSTANT));

    fuzz::check_json("mdx", bytes, std::nullopt);
    fuzz::check_json("mdx", bytes, fuzz_table());
    // The text form too: its lines of every kind, grouped.
    const testing::CheckResult text = testing::check_with({"fuzz.mdx", "fuzz.dbf"}, bytes, fuzz_table());
    if (text.status < 0 || text.status > 2) fuzz::fail("mdx", "text check status is not 0, 1 or 2", size, text.out.size());
    if (text.status != 2 && text.out.find("\ntotals: ") == std::string::npos) {
        fuzz::fail("mdx", "text without its totals", size, text.out.size());
    }
    return 0;
}
