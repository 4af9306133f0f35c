#include "formats/mdx/mdx_report.hpp"

#include <array>

#include "formats/mdx/mdx_keys.hpp"
#include "report_output/inline_hints.hpp"
#include "report_output/walk_stop_lines.hpp"

#ifndef KEYRAKE_BBS_PHONE
#error "KEYRAKE_BBS_PHONE must be set by the build, as (NNN) NNN-NNNN"
#endif

namespace keyrake::mdx {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::span<const std::uint8_t> bytes_of(const char* text, std::size_t length) {
    return {reinterpret_cast<const std::uint8_t*>(text), length};
}

template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// "unique, descending" and the like, for a key format byte.
std::string_view format_words(std::uint8_t format) {
    const bool unique = (format & FORMAT_UNIQUE) != 0;
    const bool descending = (format & FORMAT_DESCENDING) != 0;
    if (unique && descending) return "unique, descending";
    if (unique) return "unique, ascending";
    if (descending) return "descending";
    return "ascending";
}

std::string_view key_type_words(std::uint8_t type) {
    switch (type) {
        case 'C': return "character";
        case 'N': return "numeric (BCD)";
        case 'D': return "date (Julian day)";
        default: return "unknown";
    }
}

// A key's bytes as hexadecimal pairs, for keys that are not text.
std::size_t hex_text(std::span<const std::uint8_t> key, char* out) {
    constexpr char DIGITS[] = "0123456789abcdef";
    std::size_t length = 0;
    for (std::size_t i = 0; i < key.size() && i < 16; ++i) {
        if (i > 0) out[length++] = ' ';
        out[length++] = DIGITS[key[i] >> 4];
        out[length++] = DIGITS[key[i] & 0x0F];
    }
    return length;
}

}  // namespace

void MdxTextReport::header_unreadable(std::string_view path, OpenFailure why) {
    if (why == OpenFailure::stream_too_large) {
        printer_.print<"Error reading %s: the stream does not fit in memory\n">(bytes_of(path));
    } else {
        printer_.print<"Error reading %s\n">(bytes_of(path));
    }
    credit_line();
}

void MdxTextReport::not_this_format(std::string_view path, std::string_view why, const FormatModule* looks_like) {
    const std::string_view like = looks_like ? looks_like->title : std::string_view("no index keyrake reads");
    printer_.print<"Error: %s is not a dBASE IV .mdx index: %s; its bytes look like %s\n">(
        bytes_of(path), bytes_of(why), bytes_of(like));
    credit_line();
}

void MdxTextReport::file_header(const MdxFileHeader& h) {
    printer_.print<"version %x\n">(std::uint16_t{h.version});
    printer_.print<"created year %x month %x day %x\n">(std::uint16_t{h.created.year}, std::uint16_t{h.created.month},
                                                          std::uint16_t{h.created.day});
    printer_.print<"table name: '%.256s'\n">(area_text(h.table_name));
    printer_.print<"pages per block %x\n">(h.block_pages);
    printer_.print<"block size %x\n">(h.block_bytes);
    printer_.print<"production index %x\n">(std::uint16_t{h.production});
    printer_.print<"tag slots %x\n">(std::uint16_t{h.tag_slots});
    printer_.print<"tag entry length %x\n">(std::uint16_t{h.tag_entry_length});
    printer_.print<"tags in use %x\n">(h.tags);
    printer_.print<"pages in file %lx\n">(h.pages);
    printer_.print<"first free page %lx\n">(h.first_free);
    printer_.print<"free blocks %lx\n">(h.free_blocks);
    printer_.print<"updated year %x month %x day %x\n">(std::uint16_t{h.updated.year}, std::uint16_t{h.updated.month},
                                                          std::uint16_t{h.updated.day});
}

void MdxTextReport::tag_table_head() { printer_.print<"\nTAG TABLE\n">(); }

void MdxTextReport::tag_entry(std::size_t place, const TagEntry& e) {
    const std::uint8_t type[1] = {e.key_type};
    printer_.print<"tag %x '%.256s' header page %lx key format %x key type '%.10s' byte 19 %x\n">(
        static_cast<std::uint16_t>(place + 1), name_text(e.name), e.header_page, std::uint16_t{e.key_format},
        std::span<const std::uint8_t>(type), std::uint16_t{e.byte19});
    printer_.print<"    threads: left %x right %x back %x\n">(std::uint16_t{e.left}, std::uint16_t{e.right},
                                                              std::uint16_t{e.back});
}

void MdxTextReport::no_such_tag(std::string_view name, std::span<const TagEntry> entries) {
    printer_.print<"Error: no tag %s; the tags:">(bytes_of(name));
    for (const TagEntry& e : entries) printer_.print<" %.256s">(name_text(e.name));
    printer_.print<"\n">();
    credit_line();
}

void MdxTextReport::tag_header_unreadable(std::uint32_t page) {
    printer_.print<"Error reading the tag header at page %lx\n">(page);
}

void MdxTextReport::tag_header_damaged(std::uint32_t page, std::string_view why) {
    printer_.print<"Error in the tag header at page %lx: %s\n">(page, bytes_of(why));
}

void MdxTextReport::tag_header(const TagEntry& e, const TagHeader& t) {
    const std::uint8_t type[1] = {t.key_type};
    printer_.print<"============================================\n">();
    printer_.print<"TAG '%.256s'\n">(name_text(e.name));
    printer_.print<"root page %lx\n">(t.root);
    printer_.print<"tag header word at 4 %lx\n">(t.field4);
    printer_.print<"key format %x: %s\n">(std::uint16_t{t.key_format}, bytes_of(format_words(t.key_format)));
    printer_.print<"key type '%.10s': %s\n">(std::span<const std::uint8_t>(type), bytes_of(key_type_words(t.key_type)));
    printer_.print<"tag header byte 11 %x\n">(std::uint16_t{t.byte11});
    printer_.print<"key length %x\n">(t.key_length);
    printer_.print<"max keys per block %x\n">(t.max_keys);
    printer_.print<"secondary key type %x\n">(t.secondary_type);
    printer_.print<"item length %x\n">(t.item_length);
    printer_.print<"serial %x\n">(std::uint16_t{t.serial});
    printer_.print<"unique %x\n">(std::uint16_t{t.unique});
    printer_.print<"key expression: '%.256s'\n">(area_text(t.expression));
    printer_.print<"first leaf page %lx\n">(t.first_leaf);
    printer_.print<"last leaf page %lx\n">(t.last_leaf);
}

void MdxTextReport::block_head(std::uint32_t page, std::uint32_t key_count, std::uint32_t field4) {
    printer_.print<"********************************************\n">();
    printer_.print<"BLOCK AT PAGE %lx\n">(page);
    printer_.print<"NUM KEYS THIS BLOCK %lx\n">(key_count);
    printer_.print<"BLOCK WORD AT 4 %lx\n\n">(field4);
}

void MdxTextReport::key_lines(std::span<const std::uint8_t> key, std::uint8_t key_type) {
    if (key_type == 'N' || key_type == 'D') {
        std::array<char, 64> hex;
        printer_.print<"    key bytes: %s\n">(bytes_of(hex.data(), hex_text(key, hex.data())));
        std::array<char, BCD_TEXT> text;
        if (key_type == 'N') {
            if (const auto number = decode_bcd(key)) {
                printer_.print<"    number: %s (digit count %x)\n">(bytes_of(text.data(), bcd_text(*number, text.data())),
                                                                     std::uint16_t{number->count});
            } else {
                printer_.print<"    number: not BCD\n">();
            }
        } else if (const auto day = date_value(key)) {
            printer_.print<"    julian day: %s\n">(bytes_of(text.data(), double_text(*day, text.data())));
        }
        return;
    }
    printer_.print<"    key: '%.256s'\n">(key);
}

void MdxTextReport::branch_item(const MdxItem& item, std::uint8_t key_type) {
    printer_.print<"    CHILD PAGE %lx\n">(item.pointer);
    key_lines(item.key, key_type);
    printer_.print<"\n">();
}

void MdxTextReport::leaf_item(const MdxItem& item, std::uint8_t key_type) {
    printer_.print<"    dbf rec num %lx\n">(item.pointer);
    key_lines(item.key, key_type);
    printer_.print<"\n">();
}

void MdxTextReport::last_child(std::uint32_t child) { printer_.print<"    LAST CHILD PAGE %lx\n\n\n">(child); }

void MdxTextReport::leaf_end() { printer_.print<"\n">(); }

namespace {

constexpr FormatText BLOCK_HEAD_LINES =
    "********************************************\nBLOCK AT PAGE %lx\nNUM KEYS THIS BLOCK %lx\nBLOCK WORD AT 4 %lx\n\n";
constexpr FormatText BRANCH_ITEM_LINES = "    CHILD PAGE %lx\n";
constexpr FormatText LEAF_ITEM_LINES = "    dbf rec num %lx\n";
constexpr FormatText TEXT_KEY_LINES = "    key: '%.256s'\n\n";
constexpr FormatText KEY_BYTES_LINES = "    key bytes: %.256s\n";
constexpr FormatText NUMBER_LINES = "    number: %.256s (digit count %x)\n\n";
constexpr FormatText NOT_BCD_LINES = "    number: not BCD\n\n";
constexpr FormatText DAY_LINES = "    julian day: %.256s\n\n";
constexpr FormatText BLANK_LINE = "\n";

}  // namespace

void MdxTextReport::block_head_in_blocks(std::uint32_t page, std::uint32_t key_count, std::uint32_t field4) {
    printer_.print_in_blocks<BLOCK_HEAD_LINES>(page, key_count, field4);
}

// An item's lines, `Head` with its pointer and those of its key as
// key_lines() and the blank line print them, in one print: every text of
// a key's lines is shorter than 256 bytes but the key's own, which key_lines
// shows to 256 bytes too.
template <FormatText Head>
void MdxTextReport::item_in_blocks(const MdxItem& item, std::uint8_t key_type) {
    if (key_type != 'N' && key_type != 'D') {
        printer_.print_in_blocks<Head + TEXT_KEY_LINES>(item.pointer, item.key);
        return;
    }
    std::array<char, 64> hex;
    const std::span<const std::uint8_t> hex_bytes = bytes_of(hex.data(), hex_text(item.key, hex.data()));
    std::array<char, BCD_TEXT> text;
    if (key_type == 'N') {
        if (const auto number = decode_bcd(item.key)) {
            printer_.print_in_blocks<Head + KEY_BYTES_LINES + NUMBER_LINES>(
                item.pointer, hex_bytes, bytes_of(text.data(), bcd_text(*number, text.data())),
                std::uint16_t{number->count});
        } else {
            printer_.print_in_blocks<Head + KEY_BYTES_LINES + NOT_BCD_LINES>(item.pointer, hex_bytes);
        }
    } else if (const auto day = date_value(item.key)) {
        printer_.print_in_blocks<Head + KEY_BYTES_LINES + DAY_LINES>(
            item.pointer, hex_bytes, bytes_of(text.data(), double_text(*day, text.data())));
    } else {
        printer_.print_in_blocks<Head + KEY_BYTES_LINES + BLANK_LINE>(item.pointer, hex_bytes);
    }
}

void MdxTextReport::branch_item_in_blocks(const MdxItem& item, std::uint8_t key_type) {
    item_in_blocks<BRANCH_ITEM_LINES>(item, key_type);
}

void MdxTextReport::leaf_item_in_blocks(const MdxItem& item, std::uint8_t key_type) {
    item_in_blocks<LEAF_ITEM_LINES>(item, key_type);
}

// Character keys, the common case: a short loop of one print an item, with
// every renderer inlined into it.
KEYRAKE_INLINE_CALLS void MdxTextReport::text_items_in_blocks(const MdxSoundItems& items, bool branch) {
    const std::uint32_t count = items.count();
    if (branch) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const MdxItem item = items.item(i);
            printer_.print_in_blocks<BRANCH_ITEM_LINES + TEXT_KEY_LINES>(item.pointer, item.key);
        }
    } else {
        for (std::uint32_t i = 0; i < count; ++i) {
            const MdxItem item = items.item(i);
            printer_.print_in_blocks<LEAF_ITEM_LINES + TEXT_KEY_LINES>(item.pointer, item.key);
        }
    }
}

void MdxTextReport::sound_items_in_blocks(const MdxSoundItems& items, bool branch, std::uint8_t key_type) {
    if (key_type != 'N' && key_type != 'D') {
        text_items_in_blocks(items, branch);
        return;
    }
    const std::uint32_t count = items.count();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (branch) {
            branch_item_in_blocks(items.item(i), key_type);
        } else {
            leaf_item_in_blocks(items.item(i), key_type);
        }
    }
}

void MdxTextReport::last_child_in_blocks(std::uint32_t child) {
    printer_.print_in_blocks<"    LAST CHILD PAGE %lx\n\n\n">(child);
}

void MdxTextReport::leaf_end_in_blocks() { printer_.print_in_blocks<"\n">(); }

void MdxTextReport::walk_stopped(const MdxStop& stop) {
    const std::uint32_t page = stop.page;
    std::visit(
        Overloaded{
            WalkStopLines<"block at page", "child page", "blocks", "the block at page">{printer_, page},
            [&](const TooManyKeys& s) {
                printer_.print<"Error in block at page %lx: %lx keys are more than a block holds (%lx)\n">(
                    page, s.key_count, s.max_keys);
            },
            [&](const ItemPastEnd& s) {
                printer_.print<"Error in block at page %lx: item %lx runs past the end of the block\n">(page,
                                                                                                      s.item);
            },
            [&](const ChildNotABlock& s) {
                printer_.print<"Error in block at page %lx: child page %lx is not where a block starts\n">(
                    page, s.child);
            },
        },
        stop.reason);
}

void MdxTextReport::complete() { credit_line(); }

void MdxTextReport::credit_line() { printer_.print<"Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\n">(); }

}  // namespace keyrake::mdx
