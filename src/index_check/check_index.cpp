#include "index_check/check_index.hpp"

namespace keyrake::check {

void tell(OutputSink& trouble, const std::string& line) {
    const std::string text = std::string("keyrake-check: ") + line + "\n";
    trouble.write(std::span<const char>(text.data(), text.size()));
}

std::string not_an_index(const std::string& path, FileKind kind) {
    return path + " is " + std::string(file_kind_name(kind)) + ", not an index";
}

std::string not_compared(std::uint16_t stride, const IndexKeys& keys, const TableCheck* table) {
    if (keys.kind == KeyKind::character && keys.key_length == 0) {
        return "entries " + std::to_string(stride) + " bytes apart hold no key bytes";
    }
    if (table && !table->compares_keys()) {
        return "the key expression is not evaluated (" + table->not_compared_reason() + ")";
    }
    return {};
}

}  // namespace keyrake::check
