// libFuzzer target: keyrake-check in-process on an index, a table and a key
// expression from one input, framed as
//   flags (1 byte: bit 0 --json, bit 1 with the table)
//   index length (u32 LE), expression length (u16 LE), index, expression, table.
// The expression replaces the header's when it fits there; the record checks
// also run on it whole, at any length. Besides the sanitizers' checks: the
// status is 0, 1 or 2, the output ends with a line end, and JSON output
// ends with its summary line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "index_check/check_run.hpp"
#include "index_check/key_order.hpp"
#include "index_format/index_header.hpp"
#include "support/check_fixtures.hpp"
#include "support/memory_tables.hpp"
#include "support/table_builder.hpp"

namespace {

void fail(const char* what, std::size_t size) {
    std::fprintf(stderr, "keyrake fuzz check: %s (input %zu bytes)\n", what, size);
    std::abort();
}

std::uint32_t take(const std::uint8_t*& p, std::size_t& left, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width && left > 0; ++i, --left) value |= std::uint32_t{*p++} << (8 * i);
    return value;
}

keyrake::testing::Bytes take_bytes(const std::uint8_t*& p, std::size_t& left, std::size_t wanted) {
    const std::size_t n = wanted < left ? wanted : left;
    keyrake::testing::Bytes bytes(p, p + n);
    p += n;
    left -= n;
    return bytes;
}

// With the expression in the index's header, as the run reads it.
void run_whole(std::uint8_t flags, keyrake::testing::Bytes index, const keyrake::testing::Bytes& expression,
               const keyrake::testing::Bytes& table, std::size_t size) {
    using namespace keyrake;
    if (index.size() >= PAGE_SIZE && !expression.empty()) {
        const std::size_t n = std::min(expression.size(), KEY_EXPRESSION_AREA - 1);
        std::memcpy(index.data() + header_offset::key_expression, expression.data(), n);
        index[header_offset::key_expression + n] = 0;
    }
    const bool json = flags & 1;
    const testing::CheckResult r = testing::check_on(index, flags & 2 ? std::optional(table) : std::nullopt, json);
    if (r.status < 0 || r.status > 2) fail("status is not 0, 1 or 2", size);
    if (!r.out.empty() && r.out.back() != '\n') fail("output does not end with a line end", size);
    if (r.status != 2 && json && r.out.find("\n{\"summary\": ") == std::string::npos &&
        r.out.rfind("{\"summary\": ", 0) != 0) {
        fail("JSON output without its summary", size);
    }
    if (r.status == 2 && r.err.rfind("keyrake-check: ", 0) != 0) fail("status 2 without a reason", size);
}

// The record checks alone, on the expression at its full length.
void run_records(const keyrake::testing::Bytes& index, const keyrake::testing::Bytes& expression,
                 const keyrake::testing::Bytes& table) {
    using namespace keyrake;
    class Ignore final : public check::FindingSink {
        void found(const check::Finding&) override {}
    } ignore;
    const bool numeric = !index.empty() && (index[0] & 1);
    const check::IndexKeys keys{.kind = numeric ? KeyKind::numeric : KeyKind::character,
                                .key_length = static_cast<std::uint16_t>(numeric ? 8 : 10),
                                .unique = !index.empty() && (index[0] & 2),
                                .expression = expression};
    std::vector<testing::LeafEntry> entries;
    for (std::uint32_t i = 0; i < 4; ++i) entries.push_back({.page = 1, .entry = i, .record = i + 1, .key = {}});
    testing::check_table_in_memory(table, keys, entries, ignore);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* p = data;
    std::size_t left = size;
    const auto flags = static_cast<std::uint8_t>(take(p, left, 1));
    const std::uint32_t index_length = take(p, left, 4);
    const std::uint32_t expression_length = take(p, left, 2);
    const keyrake::testing::Bytes index = take_bytes(p, left, index_length);
    const keyrake::testing::Bytes expression = take_bytes(p, left, expression_length);
    const keyrake::testing::Bytes table = take_bytes(p, left, left);
    run_whole(flags, index, expression, table, size);
    run_records(index, expression, table);
    return 0;
}
