#include "memory_tables.hpp"

#include <map>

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

CheckResult check_json_on(std::string_view extension, const Bytes& index, const std::optional<Bytes>& table) {
    std::vector<std::string> arguments = {"--json", "test." + std::string(extension)};
    if (table) arguments.push_back("test.dbf");
    return check_with(arguments, index, table);
}

std::vector<std::string> finding_kinds(const std::string& json) {
    std::vector<std::string> found;
    const std::string lead = "{\"finding\": \"";
    for (std::size_t at = 0; (at = json.find(lead, at)) != std::string::npos; at += lead.size()) {
        found.push_back(json.substr(at + lead.size(), json.find('"', at + lead.size()) - at - lead.size()));
    }
    return found;
}

std::string kind_counts(const std::string& json) {
    std::map<std::string, int> counts;
    for (const std::string& kind : finding_kinds(json)) ++counts[kind];
    std::string text;
    for (const auto& [kind, count] : counts) text += (text.empty() ? "" : ", ") + kind + " " + std::to_string(count);
    return text;
}

}  // namespace keyrake::testing
