/*
 * Copies report events into strings and vectors the record owns. page_head() appends a page, and
 * entry() and right_page() then fill whichever page is last, so a page_head() must come before
 * either of them.
 */
#include "report_output/recorded_report.hpp"

#include <algorithm>

namespace keyrake {

void ReportRecorder::header_unreadable(std::string_view path, OpenFailure why) {
    report_.unreadable_path = std::string(path);
    report_.unreadable_why = why;
}

void ReportRecorder::header(const IndexHeader& h) {
    const auto& area = h.key_expression;
    // Without a zero byte, end is the area's own end and the whole area is kept.
    const auto end = std::find(area.begin(), area.end(), std::uint8_t{0});
    report_.header = RecordedHeader{
        .root_page = h.root_page,
        .total_pages = h.total_pages,
        .key_length = h.key_length,
        .max_keys = h.max_keys,
        .key_type = h.key_type,
        .key_record_size = h.key_record_size,
        .unique_flag = h.unique_flag,
        .key_expression = std::string(area.begin(), end),
    };
}

void ReportRecorder::page_head(std::uint32_t page_number, unsigned depth, std::uint32_t key_count) {
    RecordedPage& page = report_.pages.emplace_back();
    page.page_number = page_number;
    page.depth = depth;
    page.key_count = key_count;
}

void ReportRecorder::entry(const KeyEntry& e) {
    RecordedPage& page = report_.pages.back();
    RecordedEntry kept{
        .left_page = e.left_page,
        .record_number = e.record_number,
        .key = std::vector<std::uint8_t>(e.key.begin(), e.key.end()),
        .kind = e.kind,
    };
    // In first-and-last mode the second entry slot always holds the latest.
    if (keep_ == Entries::first_and_last && page.entries.size() == 2) {
        // Entries 1, 2, 3 leave 1 and 3: the third overwrites the second slot.
        page.entries.back() = std::move(kept);
    } else {
        page.entries.push_back(std::move(kept));
    }
    // Counts replaced entries too: after three in first-and-last mode this is 3, though two are
    // held.
    ++page.entries_listed;
}

void ReportRecorder::right_page(std::uint32_t right_page) { report_.pages.back().right_page = right_page; }

}  // namespace keyrake
