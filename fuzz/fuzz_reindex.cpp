// libFuzzer target: keyrake-reindex in-process on a table and a key
// expression from one input, framed as
//   flags (1 byte: bit 0 --unique, bit 1 a sort budget of 1 KiB, so that
//   the keys go through sorted runs), expression length (1 byte),
//   expression, table.
// Besides the sanitizers' checks: the status is 0 or 2; a failed run says
// why in one line and leaves no index; and a written index checks sound
// against its table, but for a table cut short (where the expression
// divides, a NaN key is no key equal to itself, so there only that it
// checks at all).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/memory_reindex.hpp"
#include "support/memory_tables.hpp"

namespace {

void fail(const char* what, std::size_t size) {
    std::fprintf(stderr, "keyrake fuzz reindex: %s (input %zu bytes)\n", what, size);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t flags = data[0];
    const std::size_t expression_size = std::min<std::size_t>(data[1], size - 2);
    const std::string expression(reinterpret_cast<const char*>(data + 2), expression_size);
    keyrake::testing::MemoryReindexSystem system;
    system.files["T.DBF"] = keyrake::testing::Bytes(data + 2 + expression_size, data + size);
    std::vector<std::string> arguments = {"T.DBF", "T.NDX", "--expr", expression};
    if (flags & 1) arguments.push_back("--unique");
    keyrake::reindex::ReindexLimits limits;
    if (flags & 2) limits.sort_budget = 1024;
    const keyrake::testing::ReindexResult result = keyrake::testing::reindex_with(system, arguments, limits);
    if (result.status == 2) {
        if (system.files.count("T.NDX") != 0) fail("a failed run left an index", size);
        if (result.err.empty() || result.err.back() != '\n') fail("a failed run said nothing", size);
        return 0;
    }
    if (result.status != 0) fail("a status other than 0 and 2", size);
    if (result.out.empty() || result.out.back() != '\n') fail("no summary line", size);
    const keyrake::testing::CheckResult check =
        keyrake::testing::check_on(system.files["T.NDX"], system.files["T.DBF"], true);
    if (check.status == 2) fail("keyrake-check could not check the rebuilt index", size);
    // A table cut short is damage of the table's own, not of the index.
    std::size_t table_damage = 0;
    for (std::size_t at = check.out.find("\"table_records\""); at != std::string::npos;
         at = check.out.find("\"table_records\"", at + 1)) {
        ++table_damage;
    }
    const std::string damage = "\"damage\": " + std::to_string(table_damage) + ",";
    if (check.out.find(damage) == std::string::npos && expression.find('/') == std::string::npos) {
        std::fprintf(stderr, "%s", check.out.c_str());
        fail("the rebuilt index is not sound to keyrake-check", size);
    }
    return 0;
}
