// Every format of the tool, in the order the report prints them: the usage
// and header errors, the eight header lines, each page's head, entries and
// right page, the line that says why a walk stopped, and the credit line.
#include "report_output/text_report.hpp"

#include <type_traits>

#include "index_format/byte_order.hpp"
#include "report_output/inline_hints.hpp"
#include "report_output/walk_stop_lines.hpp"

#ifndef KEYRAKE_BBS_PHONE
#error "KEYRAKE_BBS_PHONE must be set by the build, as (NNN) NNN-NNNN"
#endif

namespace keyrake {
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

void TextReport::usage() {
    printer_.print<"USAGE: keyrake file.ndx\n\n">();
    credit_line();
}

void TextReport::no_tags(std::string_view path, std::string_view title) {
    printer_.print<"Error: %s is %s, which holds no tags\n">(bytes_of(path), bytes_of(title));
    credit_line();
}

void TextReport::header_unreadable(std::string_view path, OpenFailure why) {
    if (why == OpenFailure::stream_too_large) {
        printer_.print<"Error reading %s: the stream does not fit in memory\n">(bytes_of(path));
    } else {
        printer_.print<"Error reading %s\n">(bytes_of(path));
    }
    credit_line();
}

// The record size comes before the key name, and the key name before the
// key type, whatever their order in the file.
void TextReport::header(const IndexHeader& h) {
    printer_.print<"start key page %lx\n">(h.root_page);
    printer_.print<"Total pages in file %lx\n">(h.total_pages);
    printer_.print<"Index key len %x\n">(h.key_length);
    printer_.print<"Max keys page %x\n">(h.max_keys);
    printer_.print<"size key rec %lx\n">(h.key_record_size);
    printer_.print<"key name: '%s'\n">(std::span<const std::uint8_t>(h.key_expression));
    printer_.print<"ndx key type %x\n">(h.key_type);
    printer_.print<"Unique %d\n">(static_cast<std::int16_t>(h.unique_flag));
}

void TextReport::page_head(std::uint32_t page_number, unsigned, std::uint32_t key_count) {
    printer_.print<"********************************************\n">();
    printer_.print<"PAGE NUM %lx\n">(page_number);
    printer_.print<"NUM KEY RECS THIS PAGE %lx\n\n">(key_count);
}

namespace {

// An entry's lines.
constexpr FormatText LEFT_PAGE_LINE = "    LEFT PAGE %lx\n";
constexpr FormatText RECORD_LINE = "    dbf rec num %lx\n";
constexpr FormatText TEXT_KEY_LINE = "    key: %.10s\n\n";
constexpr FormatText NUMBER_KEY_LINE = "    key: %e\n\n";

Binary64 number_key(const KeyEntry& entry) { return Binary64{get_u64le(entry.key.data())}; }

}  // namespace

void TextReport::entry(const KeyEntry& entry) {
    if (entry.kind == KeyKind::character) {
        entry_lines<TEXT_KEY_LINE>(entry, entry.key);
    } else {
        entry_lines<NUMBER_KEY_LINE>(entry, number_key(entry));
    }
}

// Written in blocks, an entry's three lines are one print call, with one
// reservation and one delivery; a terminal gets each line's text in a
// write of its own.
template <FormatText KeyLine, typename Key>
void TextReport::entry_lines(const KeyEntry& entry, const Key& key) {
    if (printer_.delivers_in_blocks()) {
        printer_.print<LEFT_PAGE_LINE + RECORD_LINE + KeyLine>(entry.left_page, entry.record_number,
                                                              key);
        return;
    }
    printer_.print<LEFT_PAGE_LINE>(entry.left_page);
    printer_.print<RECORD_LINE>(entry.record_number);
    printer_.print<KeyLine>(key);
}

// A whole page in one loop, the fields read straight from the page, when
// the text goes out in blocks; a terminal's goes one by one. The loop holds
// every renderer inlined (%e's fast route too, with link-time optimisation).
KEYRAKE_INLINE_CALLS void TextReport::sound_entries(const SoundEntries& entries) {
    if (!takes_sound_entries()) {
        ReportEvents::sound_entries(entries);
        return;
    }
    const std::uint32_t count = entries.count();
    if (entries.kind() == KeyKind::character) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const KeyEntry e = entries.entry(i);
            printer_.print_in_blocks<LEFT_PAGE_LINE + RECORD_LINE + TEXT_KEY_LINE>(
                e.left_page, e.record_number, e.key);
        }
    } else {
        for (std::uint32_t i = 0; i < count; ++i) {
            const KeyEntry e = entries.entry(i);
            printer_.print_in_blocks<LEFT_PAGE_LINE + RECORD_LINE + NUMBER_KEY_LINE>(
                e.left_page, e.record_number, number_key(e));
        }
    }
    right_page(entries.right_page());
}

void TextReport::right_page(std::uint32_t right_page) {
    printer_.print<"\n    RIGHT PAGE %lx\n">(right_page);
    printer_.print<"\n\n">();
}

void TextReport::walk_stopped(const WalkStop& stop) {
    const std::uint32_t page = stop.page;
    std::visit(
        Overloaded{
            WalkStopLines<"page number", "child page", "pages", "page number">{printer_, page},
            [&](const TooManyKeys& s) {
                printer_.print<"Error in page number %lx: %lx keys cannot fit in a page\n">(
                    page, s.key_count);
            },
            [&](const KeyPastEnd& s) {
                printer_.print<"Error in page number %lx: key %lx runs past the end of the page\n">(
                    page, s.entry);
            },
            [&](const RightPagePastEnd&) {
                printer_.print<"Error in page number %lx: right page runs past the end of the "
                               "page\n">(page);
            },
        },
        stop.reason);
}

void TextReport::complete() { credit_line(); }

// The closing line after the usage text, after a failed header read, and
// of a complete run. The board's telephone number is a build setting.
void TextReport::credit_line() {
    printer_.print<"Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\n">();
}

}  // namespace keyrake
