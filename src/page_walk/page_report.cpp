#include "page_walk/page_report.hpp"

#include "index_format/byte_order.hpp"

namespace keyrake {

void print_page_head(Report& report, std::uint32_t page_number, std::uint32_t key_count) {
    report.print<"********************************************\n">();
    report.print<"PAGE NUM %lx\n">(page_number);
    report.print<"NUM KEY RECS THIS PAGE %lx\n\n">(key_count);
}

void print_entry(Report& report, const KeyEntry& entry, KeyKind kind) {
    report.print<"    LEFT PAGE %lx\n">(entry.left_page);
    report.print<"    dbf rec num %lx\n">(entry.record_number);
    if (kind == KeyKind::character) {
        report.print<"    key: %.10s\n\n">(entry.key);
    } else {
        report.print<"    key: %e\n\n">(Binary64{get_u64le(entry.key.data())});
    }
}

void print_right_page(Report& report, std::uint32_t right_page) {
    report.print<"\n    RIGHT PAGE %lx\n">(right_page);
    report.print<"\n\n">();
}

}  // namespace keyrake
