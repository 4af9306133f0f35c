#include "formats/ntx/ntx_report.hpp"

#include <array>

#include "formats/ntx/ntx_keys.hpp"
#include "report_output/inline_hints.hpp"
#include "report_output/walk_stop_lines.hpp"

#ifndef KEYRAKE_BBS_PHONE
#error "KEYRAKE_BBS_PHONE must be set by the build, as (NNN) NNN-NNNN"
#endif

namespace keyrake::ntx {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

void NtxTextReport::header_unreadable(std::string_view path, OpenFailure why) {
    if (why == OpenFailure::stream_too_large) {
        printer_.print<"Error reading %s: the stream does not fit in memory\n">(bytes_of(path));
    } else {
        printer_.print<"Error reading %s\n">(bytes_of(path));
    }
    credit_line();
}

void NtxTextReport::not_this_format(std::string_view path, std::string_view why, const FormatModule* looks_like) {
    const std::string_view like = looks_like ? looks_like->title : std::string_view("no index keyrake reads");
    printer_.print<"Error: %s is not a Clipper .ntx index: %s; its bytes look like %s\n">(
        bytes_of(path), bytes_of(why), bytes_of(like));
    credit_line();
}

void NtxTextReport::header(const NtxHeader& h) {
    printer_.print<"signature %x\n">(h.signature);
    printer_.print<"version %x\n">(h.version);
    printer_.print<"root page offset %lx\n">(h.root);
    printer_.print<"free page offset %lx\n">(h.free_page);
    printer_.print<"item size %x\n">(h.item_size);
    printer_.print<"key length %x\n">(h.key_length);
    printer_.print<"key decimals %x\n">(h.key_decimals);
    printer_.print<"max items per page %x\n">(h.max_items);
    printer_.print<"half page %x\n">(h.half_page);
    printer_.print<"key expression: '%s'\n">(area_text(h.key_expression));
    printer_.print<"FOR expression: '%s'\n">(area_text(h.for_expression));
    printer_.print<"unique %x\n">(std::uint16_t{h.unique});
    printer_.print<"descending %x\n">(std::uint16_t{h.descending});
    printer_.print<"tag name: '%s'\n">(area_text(h.tag_name));
}

void NtxTextReport::page_head(std::uint32_t page, unsigned, std::uint16_t key_count) {
    printer_.print<"********************************************\n">();
    printer_.print<"PAGE AT OFFSET %lx\n">(page);
    printer_.print<"NUM KEYS THIS PAGE %x\n">(key_count);
}

// Written in blocks, the slot table's values go out with no delivery test
// each; a terminal gets each in a write of its own.
void NtxTextReport::slot_table(const NtxPage& page) {
    printer_.print<"SLOT TABLE">();
    const bool in_blocks = printer_.delivers_in_blocks();
    for (std::uint32_t i = 0; i < page.slots(); ++i) {
        const auto slot = page.slot(i);
        if (!slot) break;  // the header was checked: the table fits
        if (in_blocks) {
            printer_.print_in_blocks<" %x">(*slot);
        } else {
            printer_.print<" %x">(*slot);
        }
    }
    printer_.print<"\n\n">();
}

namespace {

constexpr FormatText ITEM_LINES = "    CHILD PAGE %lx\n    dbf rec num %lx\n    key: '%.256s'\n";
constexpr FormatText NUMBER_LINES = "    number: %.256s\n\n";
constexpr FormatText BLANK_LINE = "\n";
constexpr FormatText RIGHT_CHILD_LINES = "    RIGHT CHILD PAGE %lx\n\n\n";

}  // namespace

// An item's lines in one print call, and its number's with the blank line;
// written in blocks, with no delivery test each. A key is at most 256 bytes
// (the header's item size must fit in a page).
void NtxTextReport::item(const NtxItem& item, std::uint16_t decimals) {
    if (printer_.delivers_in_blocks()) {
        item_in_blocks(item, decimals);
        return;
    }
    std::array<char, number_text_size(LONG_TEXT_WIDTH)> number;
    const std::size_t length = item.key.size() <= LONG_TEXT_WIDTH ? number_text(item.key, decimals, number.data()) : 0;
    const std::span<const std::uint8_t> number_bytes(reinterpret_cast<const std::uint8_t*>(number.data()), length);
    printer_.print<ITEM_LINES>(item.child, item.record, item.key);
    if (length > 0) {
        printer_.print<"    number: %s\n\n">(number_bytes);
    } else {
        printer_.print<"\n">();
    }
}

inline void NtxTextReport::item_in_blocks(const NtxItem& item, std::uint16_t decimals) {
    std::array<char, number_text_size(LONG_TEXT_WIDTH)> number;
    const std::size_t length = item.key.size() <= LONG_TEXT_WIDTH ? number_text(item.key, decimals, number.data()) : 0;
    if (length > 0) {
        const std::span<const std::uint8_t> number_bytes(reinterpret_cast<const std::uint8_t*>(number.data()),
                                                         length);
        printer_.print_in_blocks<ITEM_LINES + NUMBER_LINES>(item.child, item.record, item.key, number_bytes);
    } else {
        printer_.print_in_blocks<ITEM_LINES + BLANK_LINE>(item.child, item.record, item.key);
    }
}

// A whole page in one loop, each line's values read straight from the page
// and every renderer inlined into it, when the text goes out in blocks; a
// terminal's goes call by call, as for a page with damage.
KEYRAKE_INLINE_CALLS void NtxTextReport::sound_items(const NtxSoundItems& items, std::uint16_t decimals) {
    const std::uint32_t count = items.count();
    if (!takes_sound_items()) {
        printer_.print<"SLOT TABLE">();
        for (std::uint32_t i = 0; i < items.slots(); ++i) printer_.print<" %x">(items.slot(i));
        printer_.print<"\n\n">();
        for (std::uint32_t i = 0; i < count; ++i) item(items.item(i), decimals);
        right_child(items.child(count));
        return;
    }
    printer_.print_in_blocks<"SLOT TABLE">();
    printer_.print_each_in_blocks<" %x">(items.slots(), [&](std::size_t i) {
        return items.slot(static_cast<std::uint32_t>(i));
    });
    printer_.print_in_blocks<"\n\n">();
    for (std::uint32_t i = 0; i < count; ++i) item_in_blocks(items.item(i), decimals);
    printer_.print_in_blocks<RIGHT_CHILD_LINES>(items.child(count));
}

void NtxTextReport::right_child(std::uint32_t child) {
    printer_.print<"    RIGHT CHILD PAGE %lx\n">(child);
    printer_.print<"\n\n">();
}

void NtxTextReport::walk_stopped(const NtxStop& stop) {
    const std::uint32_t page = stop.page;
    std::visit(
        Overloaded{
            WalkStopLines<"page at offset", "child page", "pages", "the page at offset">{printer_, page},
            [&](const TooManyItems& s) {
                printer_.print<"Error in page at offset %lx: %lx keys are more than a page holds (%lx)\n">(
                    page, s.key_count, s.max_items);
            },
            [&](const ItemPastEnd& s) {
                printer_.print<"Error in page at offset %lx: item %lx runs past the end of the page\n">(
                    page, s.item);
            },
            [&](const ChildNotAPage& s) {
                printer_.print<"Error in page at offset %lx: child page %lx is not at a page boundary\n">(
                    page, s.child);
            },
        },
        stop.reason);
}

void NtxTextReport::complete() { credit_line(); }

void NtxTextReport::credit_line() { printer_.print<"Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\n">(); }

}  // namespace keyrake::ntx
