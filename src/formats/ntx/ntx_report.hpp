// keyrake's report of an .ntx index, as text: every line it prints, in
// report order. Lines end in CR LF, numbers are in hexadecimal, pages are
// named by their byte offsets, as the file's own pointers name them.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "formats/format_module.hpp"
#include "formats/ntx/ntx_header.hpp"
#include "formats/ntx/ntx_page.hpp"
#include "report_output/report_events.hpp"
#include "report_output/report_printer.hpp"

namespace keyrake::ntx {

// Why the walk stopped at a page, besides the walk's own reasons.
struct TooManyItems {
    std::uint32_t key_count;  // above the header's maximum
    std::uint32_t max_items;
};
struct ItemPastEnd {
    std::uint32_t item;  // the item, in key order, that reaches past byte 1023
};
struct ChildNotAPage {
    std::uint32_t child;  // an offset that is not a multiple of 1024
};

using NtxStopReason = std::variant<PageUnreadable, TooManyItems, ItemPastEnd, ChildNotAPage, ChildOnPath,
                                   TooDeep, TooManyVisits, NoMemory>;

struct NtxStop {
    std::uint32_t page;  // the page's byte offset
    NtxStopReason reason;
};

class NtxTextReport {
public:
    NtxTextReport(OutputSink& sink, Delivery delivery) : printer_(sink, delivery) {}

    void header_unreadable(std::string_view path, OpenFailure why);
    // The header's fields cannot be an .ntx's: why, and what the bytes look
    // like instead (null: no format keyrake reads).
    void not_this_format(std::string_view path, std::string_view why, const FormatModule* looks_like);
    void header(const NtxHeader& header);
    // The depth is not printed: a report that draws the tree takes it.
    void page_head(std::uint32_t page, unsigned depth, std::uint16_t key_count);
    void slot_table(const NtxPage& page);
    void item(const NtxItem& item, std::uint16_t decimals);
    void right_child(std::uint32_t child);
    // True when the report takes a page whose slot table and items all lie
    // inside it as one event, sound_items, rather than through slot_table(),
    // item() and right_child() one by one: when its text goes out in blocks.
    bool takes_sound_items() const { return printer_.delivers_in_blocks(); }
    // Such a page's slot table, every item and its right-most child.
    void sound_items(const NtxSoundItems& items, std::uint16_t decimals);
    void walk_stopped(const NtxStop& stop);
    void complete();

    bool failed() const { return printer_.failed(); }
    void deliver() { printer_.deliver(); }
    std::uint64_t bytes_printed() const { return printer_.bytes_printed(); }

private:
    void item_in_blocks(const NtxItem& item, std::uint16_t decimals);
    void credit_line();

    ReportPrinter printer_;
};

}  // namespace keyrake::ntx
