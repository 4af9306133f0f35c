// The .ntx walk's events for the web page: each goes on to the text report,
// and of each page the page keeps its byte offset, its depth, its key count
// and where its part of the report starts, for the picture of the tree; of
// the stop, where its message starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/ntx/ntx_report.hpp"

namespace keyrake::web {

struct NtxPageRow {
    std::uint32_t page;  // the page's byte offset, as the report names it
    unsigned depth;
    std::uint32_t key_count;
    std::uint64_t report_offset;
};

class NtxWebReport {
public:
    explicit NtxWebReport(ntx::NtxTextReport& text) : text_(text) {}

    void header_unreadable(std::string_view path, OpenFailure why) { text_.header_unreadable(path, why); }
    void not_this_format(std::string_view path, std::string_view why, const FormatModule* looks_like) {
        text_.not_this_format(path, why, looks_like);
    }
    void header(const ntx::NtxHeader& header) { text_.header(header); }
    void page_head(std::uint32_t page, unsigned depth, std::uint16_t key_count) {
        pages.push_back({page, depth, key_count, text_.bytes_printed()});
        text_.page_head(page, depth, key_count);
    }
    void slot_table(const ntx::NtxPage& page) { text_.slot_table(page); }
    void item(const ntx::NtxItem& item, std::uint16_t decimals) { text_.item(item, decimals); }
    void right_child(std::uint32_t child) { text_.right_child(child); }
    bool takes_sound_items() const { return text_.takes_sound_items(); }
    void sound_items(const ntx::NtxSoundItems& items, std::uint16_t decimals) { text_.sound_items(items, decimals); }
    void walk_stopped(const ntx::NtxStop& s) {
        stop_offset = text_.bytes_printed();
        stop = s;
        text_.walk_stopped(s);
    }
    void complete() { text_.complete(); }
    bool failed() const { return text_.failed(); }

    std::vector<NtxPageRow> pages;  // in walk order
    std::optional<ntx::NtxStop> stop;
    std::uint64_t stop_offset = 0;

private:
    ntx::NtxTextReport& text_;
};

}  // namespace keyrake::web
