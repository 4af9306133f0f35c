#include "memory_tables.hpp"

#include "memory_files.hpp"

namespace keyrake::testing {

CheckResult check_with(std::vector<std::string> arguments, const std::optional<Bytes>& index,
                       const std::optional<Bytes>& table) {
    MemoryFileSystem indexes = index ? MemoryFileSystem(*index) : MemoryFileSystem();
    MemoryTableSystem tables = table ? MemoryTableSystem(*table) : MemoryTableSystem();
    StringSink out, err;
    // Each view ends in the zero byte of its string.
    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    const int status = check::run_check(views, indexes, tables, out, err);
    return {status, out.text, err.text};
}

CheckResult check_on(const Bytes& index, const std::optional<Bytes>& table, bool json) {
    std::vector<std::string> arguments;
    if (json) arguments.push_back("--json");
    arguments.push_back("test.ndx");
    if (table) arguments.push_back("test.dbf");
    return check_with(arguments, index, table);
}

}  // namespace keyrake::testing
