// The lines of one node page: its head, its entries and its right pointer.
#pragma once

#include <cstdint>

#include "index_format/node_page.hpp"
#include "report_output/report.hpp"

namespace keyrake {

void print_page_head(Report& report, std::uint32_t page_number, std::uint32_t key_count);
void print_entry(Report& report, const KeyEntry& entry, KeyKind kind);
void print_right_page(Report& report, std::uint32_t right_page);

}  // namespace keyrake
