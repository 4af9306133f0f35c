#include "index_check/table_check.hpp"

namespace keyrake::check {

TableCheck::TableCheck(TableSource& table, const IndexKeys& keys, FindingSink& findings)
    : table_(table), keys_(keys), findings_(findings) {}

TableProblem TableCheck::open() { return TableProblem::none; }

std::string_view TableCheck::problem_detail() const { return problem_; }

std::uint32_t TableCheck::record_count() const { return records_; }

void TableCheck::leaf_entry(std::uint32_t, std::uint32_t, std::uint32_t,
                            std::span<const std::uint8_t>) {}

bool TableCheck::finish() { return true; }

}  // namespace keyrake::check
