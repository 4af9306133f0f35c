// Stand-in until the table side's record checks arrive: opens nothing.
#include "index_check/table_check.hpp"

namespace keyrake::check {

TableCheck::TableCheck(TableSource& table, const IndexKeys& keys, FindingSink& findings)
    : table_(table), keys_(keys), findings_(findings) {}

TableProblem TableCheck::open() {
    std::uint8_t first[32];
    const auto got = table_.read(0, first);
    if (!got) return TableProblem::unreadable;
    return *got < 32 ? TableProblem::not_a_table : TableProblem::none;
}

std::string_view TableCheck::problem_detail() const { return "not read"; }
std::uint32_t TableCheck::record_count() const { return 0; }
void TableCheck::leaf_entry(std::uint32_t, std::uint32_t, std::uint32_t, std::span<const std::uint8_t>) {}
bool TableCheck::finish() { return true; }

}  // namespace keyrake::check
