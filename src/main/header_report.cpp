#include "main/header_report.hpp"

namespace keyrake {

// The record size comes before the key name, and the key name before the
// key type, whatever their order in the file.
void print_header_report(Report& report, const IndexHeader& header) {
    report.print<"start key page %lx\n">(header.root_page);
    report.print<"Total pages in file %lx\n">(header.total_pages);
    report.print<"Index key len %x\n">(header.key_length);
    report.print<"Max keys page %x\n">(header.max_keys);
    report.print<"size key rec %lx\n">(header.key_record_size);
    report.print<"key name: '%s'\n">(std::span<const std::uint8_t>(header.key_expression));
    report.print<"ndx key type %x\n">(header.key_type);
    report.print<"Unique %d\n">(static_cast<std::int16_t>(header.unique_flag));
}

}  // namespace keyrake
