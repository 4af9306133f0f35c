// A file system of tables held in memory, and keyrake-check run
// in-process on bytes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index_builder.hpp"
#include "index_check/check_run.hpp"
#include "table_builder.hpp"

namespace keyrake::testing {

// Every path names the same table, unless it holds none.
class MemoryTableSystem final : public check::TableFileSystem {
public:
    MemoryTableSystem() = default;
    explicit MemoryTableSystem(Bytes bytes) : table_(std::make_unique<MemoryTable>(std::move(bytes))) {}
    check::TableSource* open(std::string_view) override { return table_.get(); }
    MemoryTable* table() { return table_.get(); }

private:
    std::unique_ptr<MemoryTable> table_;
};

struct CheckResult {
    int status;
    std::string out;
    std::string err;
};

// keyrake-check on the index and, when `table` is given, the table; the
// paths are "test.ndx" and "test.dbf".
CheckResult check_on(const Bytes& index, const std::optional<Bytes>& table, bool json);
// The same with the arguments as given (the file systems answer every path).
CheckResult check_with(std::vector<std::string> arguments, const std::optional<Bytes>& index,
                       const std::optional<Bytes>& table);
// One case of a table of keyrake-check cases: the index, whether the table
// goes with it, the kinds --json lists and the status.
struct CheckCase {
    const char* name;
    Bytes index;
    bool with_table;
    std::vector<std::string> kinds;
    int status;
};

// keyrake-check --json on "test.EXTENSION" and, when `table` is given,
// "test.dbf".
CheckResult check_json_on(std::string_view extension, const Bytes& index, const std::optional<Bytes>& table);

// The kinds of the findings keyrake-check's JSON lists, in order.
std::vector<std::string> finding_kinds(const std::string& json);
// "kind count" for each kind the JSON lists, in the order of their names,
// joined by ", ".
std::string kind_counts(const std::string& json);

}  // namespace keyrake::testing
